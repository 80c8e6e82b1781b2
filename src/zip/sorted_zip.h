// Sorted object lists holding the component's entry records.
//
// TSortedObjectList<T> keeps pointers ordered by a virtual compare, with a
// duplicates policy fixed at creation, and owns its items when told to.
// TSortedZip orders TZipHeaderInfo records by one of eight sort modes; the
// main entry list is ByNone (physical order of the local headers) with the
// error policy, a sorted view is a non-owning list with the accept policy.
//
// Invariant: items are always in compare order; an item is never held twice
// by an owning list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zip/zip_errors.h"
#include "zip/zip_records.h"

namespace vsu::zip {

enum class TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

template <class T>
class TSortedObjectList {
 public:
  TSortedObjectList(TDuplicates dups, bool owns) : dups_(dups), owns_(owns) {}
  virtual ~TSortedObjectList() { Clear(); }
  TSortedObjectList(const TSortedObjectList&) = delete;
  TSortedObjectList& operator=(const TSortedObjectList&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  T* Item(int i) const { return items_.at(static_cast<size_t>(i)); }
  bool owns() const { return owns_; }

  // Binary search for `key`; returns the insertion point, `found` tells
  // whether an equal item exists.
  virtual int Search(const T* key, bool& found) const {
    int low = 0, high = Count() - 1;
    found = false;
    while (high >= low) {
      int middle = low + (high - low) / 2;
      int c = Compare(KeyOf(items_[static_cast<size_t>(middle)]), key);
      if (c < 0) {
        low = middle + 1;
      } else {
        high = middle - 1;
        if (c == 0) {
          found = true;
          if (dups_ != TDuplicates::dupAccept) low = middle;
        }
      }
    }
    return low;
  }

  // Adds `item`; returns its index, or -1 when the ignore policy dropped it
  // (an owning list then deletes it). The error policy raises EListError and
  // leaves the item with the caller.
  int Add(T* item) {
    bool found = false;
    int at = Search(KeyOf(item), found);
    if (found) {
      if (dups_ == TDuplicates::dupIgnore) {
        if (owns_) delete item;
        return -1;
      }
      if (dups_ == TDuplicates::dupError) throw EListError(kMsgDuplicateObject);
    }
    items_.insert(items_.begin() + at, item);
    return at;
  }

  [[noreturn]] void Put(int, T*) { throw EListError(kMsgCannotPut); }

  void Clear() {
    if (owns_)
      for (T* p : items_) delete p;
    items_.clear();
  }

 protected:
  virtual const T* KeyOf(const T* item) const { return item; }
  virtual int Compare(const T* a, const T* b) const = 0;

 private:
  std::vector<T*> items_;
  TDuplicates dups_;
  bool owns_;
};

enum TZipSortMode {
  ByName = 0,
  ByFileName,
  ByDirectoryName,
  ByDate,
  ByCompressedSize,
  ByUnCompressedSize,
  ByRate,
  ByNone
};

class TSortedZip : public TSortedObjectList<TZipHeaderInfo> {
 public:
  TSortedZip(TZipSortMode mode, TDuplicates dups, bool owns)
      : TSortedObjectList(dups, owns), mode_(mode) {}
  TZipSortMode sort_mode() const { return mode_; }
  bool has_zip64() const { return has_zip64_; }
  int AddRecord(TZipHeaderInfo* item) {
    int at = Add(item);
    if (at >= 0 && item->Zip64Info) has_zip64_ = true;
    return at;
  }
  int Compare(const TZipHeaderInfo* a, const TZipHeaderInfo* b) const override;

 private:
  TZipSortMode mode_;
  bool has_zip64_ = false;
};

// Case-insensitive (ASCII) comparison, <0, 0 or >0.
int CompareTextAscii(const std::string& a, const std::string& b);
// Compression rate of a record in percent (0..100).
int CompressionRate(const TZipHeaderInfo& r);

}  // namespace vsu::zip
