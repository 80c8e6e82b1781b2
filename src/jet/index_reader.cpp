// index_reader.cpp: depth-first, in-order walk of an index B-tree (see
// index_reader.h).  The stack holds one parsed page per level; the visited
// set bounds the walk by the number of pages in the file.
#include "jet/index_reader.h"

#include <algorithm>

#include "jet/jet_error.h"
#include "jet/page_file.h"

namespace vsu::jet {

IndexReader::IndexReader(PageFile& file, uint32_t root_page, uint32_t expected_tdef)
    : file_(file), expected_tdef_(expected_tdef), root_(root_page) {}

void IndexReader::Problem(uint32_t page, const std::string& what) {
  problems_.push_back("page " + std::to_string(page) + ": " + what);
}

void IndexReader::Push(uint32_t n) {
  if (stack_.size() >= kMaxIndexDepth) {
    file_.Corrupt(n, "index tree deeper than " + std::to_string(kMaxIndexDepth) + " levels");
  }
  if (n == 0 || !visited_.insert(n).second) {
    file_.Corrupt(n, n == 0 ? "index page pointer is 0"
                            : "index page reached a second time: the tree has a loop");
  }
  PageRef ref = file_.ReadPage(n);
  Frame frame;
  frame.page = ParseIndexPage(std::span<const uint8_t>(ref->bytes, kPageSize), n, file_.path());
  pages_.push_back(n);
  const IndexPage& p = frame.page;
  if (expected_tdef_ != 0 && p.tdef_page != expected_tdef_) {
    Problem(n, "index page belongs to tdef page " + std::to_string(p.tdef_page) +
                   ", not " + std::to_string(expected_tdef_));
  }
  if (p.free_space != kIndexEntryArea - p.entry_bytes) {
    Problem(n, "free-space field is " + std::to_string(p.free_space) + ", the entries leave " +
                   std::to_string(kIndexEntryArea - p.entry_bytes));
  }
  if (!p.leaf && p.entries.empty() && p.child_tail == 0) {
    Problem(n, "node page has neither entries nor a child tail");
  }
  if (p.leaf) {
    if (last_leaf_ != 0) {
      if (last_leaf_next_ != n) {
        Problem(last_leaf_, "next-leaf link is " + std::to_string(last_leaf_next_) +
                                " but the walk continues at page " + std::to_string(n));
      }
      if (p.prev != last_leaf_) {
        Problem(n, "previous-leaf link is " + std::to_string(p.prev) +
                       " but the walk came from page " + std::to_string(last_leaf_));
      }
    } else if (p.prev != 0) {
      Problem(n, "first leaf has a previous-leaf link to page " + std::to_string(p.prev));
    }
    last_leaf_ = n;
    last_leaf_next_ = p.next;
  }
  stack_.push_back(std::move(frame));
  max_depth_ = std::max(max_depth_, stack_.size());
}

bool IndexReader::Next(IndexWalkEntry& out) {
  if (!started_) {
    started_ = true;
    Push(root_);
  }
  while (!stack_.empty()) {
    Frame& f = stack_.back();
    const IndexPage& page = f.page;
    if (page.leaf) {
      if (f.next >= page.entries.size()) {
        stack_.pop_back();
        continue;
      }
      const IndexEntry& e = page.entries[f.next++];
      out.key = e.key;
      out.row = e.row;
      out.leaf_page = page.number;
      if (have_last_ && CompareIndexEntries(last_.key, last_.row, out.key, out.row) >= 0) {
        Problem(page.number, "entry " + std::to_string(f.next - 1) +
                                 " is not greater than the entry before it");
      }
      if (have_lower_) {
        have_lower_ = false;
        if (CompareIndexEntries(out.key, out.row, lower_key_, lower_row_) <= 0) {
          Problem(page.number, "first entry of the subtree is not above node entry on page " +
                                   std::to_string(lower_page_));
        }
      }
      // Every node on the path bounds this entry from above, unless the
      // path went through that node's child tail.
      for (size_t i = 0; i + 1 < stack_.size(); ++i) {
        const Frame& a = stack_[i];
        if (a.tail_done || a.next == 0) continue;
        const IndexEntry& bound = a.page.entries[a.next - 1];
        if (CompareIndexEntries(out.key, out.row, bound.key, bound.row) > 0) {
          Problem(page.number, "entry " + std::to_string(f.next - 1) +
                                   " is above the node entry on page " +
                                   std::to_string(a.page.number) + " that leads to it");
        }
      }
      last_ = out;
      have_last_ = true;
      return true;
    }
    // Node page: enter the next child, then the tail.
    if (f.next < page.entries.size()) {
      if (f.next > 0) {
        const IndexEntry& prev = page.entries[f.next - 1];
        have_lower_ = true;
        lower_key_ = prev.key;
        lower_row_ = prev.row;
        lower_page_ = page.number;
      }
      const uint32_t child = page.entries[f.next].child;
      ++f.next;
      Push(child);  // may reallocate the stack: `f` is not used after this
      continue;
    }
    if (!f.tail_done) {
      f.tail_done = true;
      if (page.child_tail != 0) {
        if (!page.entries.empty()) {
          const IndexEntry& prev = page.entries.back();
          have_lower_ = true;
          lower_key_ = prev.key;
          lower_row_ = prev.row;
          lower_page_ = page.number;
        }
        Push(page.child_tail);
      }
      continue;
    }
    stack_.pop_back();
  }
  if (last_leaf_ != 0 && last_leaf_next_ != 0) {
    Problem(last_leaf_, "last leaf has a next-leaf link to page " + std::to_string(last_leaf_next_));
    last_leaf_next_ = 0;
  }
  return false;
}

}  // namespace vsu::jet
