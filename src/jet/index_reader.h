// index_reader.h: an in-order walk of one index B-tree.
//
// Tree shape (as Access writes it): the root page number in the tdef never
// changes; an empty index is an empty leaf root.  A node entry holds the
// largest entry of its child's subtree and points at that child; the
// rightmost child is not listed but named by the node's child-tail field.
// Leaves of the whole tree are chained by prev/next.
//
// The reader descends depth-first from the root and yields the leaf
// entries in order, holding one page per level.  It stops with a
// JetCorruptError when it cannot go on: a page that is not an index page, a
// page number past the end, a page reached a second time (a loop), or a tree
// deeper than kMaxIndexDepth.  Everything else it notices is recorded in
// problems() and the walk continues:
//   - an entry not greater than the one before it (order broken);
//   - a leaf entry above the node entry that leads to its subtree, or not
//     above the node entry before it;
//   - leaf prev/next links that do not match the order of the walk;
//   - an index page naming a different tdef page than the table's;
//   - a free-space field (offset 2) other than 3616 minus the entry bytes;
//   - a node page with neither entries nor a child tail.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/index_page.h"

namespace vsu::jet {

class PageFile;

inline constexpr size_t kMaxIndexDepth = 16;

struct IndexWalkEntry {
  std::vector<uint8_t> key;
  RowId row;
  uint32_t leaf_page = 0;
};

class IndexReader {
 public:
  // `file` must outlive the reader.  `expected_tdef` is the tdef page each
  // index page must name (0: not checked).
  IndexReader(PageFile& file, uint32_t root_page, uint32_t expected_tdef = 0);

  // The next leaf entry in key order; false at the end.  Throws
  // JetCorruptError when the walk cannot continue.
  bool Next(IndexWalkEntry& out);

  const std::vector<std::string>& problems() const { return problems_; }
  // Every page reached so far, in the order reached.
  const std::vector<uint32_t>& pages() const { return pages_; }
  size_t max_depth() const { return max_depth_; }

 private:
  struct Frame {
    IndexPage page;
    size_t next = 0;  // leaf: next entry to yield; node: next child to enter
    bool tail_done = false;
  };
  void Push(uint32_t page_number);
  void Problem(uint32_t page, const std::string& what);

  PageFile& file_;
  uint32_t expected_tdef_;
  std::vector<Frame> stack_;
  std::unordered_set<uint32_t> visited_;
  std::vector<uint32_t> pages_;
  std::vector<std::string> problems_;
  size_t max_depth_ = 0;
  bool started_ = false;
  uint32_t root_;
  // Order checks.
  bool have_last_ = false;
  IndexWalkEntry last_;
  uint32_t last_leaf_ = 0;       // leaf the previous entry came from
  uint32_t last_leaf_next_ = 0;  // its next link
  bool have_lower_ = false;      // node entry the next leaf entry must exceed
  std::vector<uint8_t> lower_key_;
  RowId lower_row_;
  uint32_t lower_page_ = 0;
};

}  // namespace vsu::jet
