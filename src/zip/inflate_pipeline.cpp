// Method 8, Deflate: the zlib streaming engine run on a worker thread, so
// that inflating overlaps the output step (CRC, write, progress) of the
// blocks before.
//
// The worker runs the very same InflateStreaming over two proxies:
//  - its input proxy asks the calling thread to read (the real reader may
//    dispatch window messages and must stay on the caller's thread) and
//    waits for the bytes or the reader's exception;
//  - its sink proxy copies each block into a small ring and returns; the
//    calling thread hands the blocks to the real sink in order.
// The calling thread serves a read request before handing over queued
// blocks, so the worker rarely waits. Reader calls are exactly the ones the
// plain engine makes (same sizes, on demand, never ahead). What the real
// sink sees, and which exception ends the call, are those of the plain
// engine: blocks in the same order; a sink exception wins over anything the
// worker raised after that block (the plain engine would never have got
// there); a reader or zlib error is raised after every block produced
// before it has been handed over.
//
// Memory: the ring (sixteen blocks of 32 KiB) and zlib's state, whatever the
// entry's size.
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "zip/inflate.h"
#include "zip/zip_errors.h"

namespace vsu::zip {

#if defined(__GLIBCXX__) && !defined(_GLIBCXX_HAS_GTHREADS)
// No thread support in this toolchain (mingw-w64's win32 thread model):
// the plain engine does the work.
bool InflateHasPipeline() { return false; }
void InflateStreamingPipelined(CompressedInput& in, OutputSink& out) { InflateStreaming(in, out); }
#else

namespace {

constexpr int kSlots = 16;
// A sleeping side is woken when this many blocks (or free slots) wait for
// it, not for every block: fewer wake-ups, same order of events.
constexpr int kBatch = 4;

// Thrown inside the worker when the calling thread gave up.
struct Abandoned {};

class Pipe {
 public:
  Pipe() {
    for (auto& s : slots_) s.reset(new uint8_t[kInflateOutputBlock]);
  }

  // ---- worker side ----
  void Put(const uint8_t* data, size_t n) {
    while (n > 0) {
      size_t k = n < kInflateOutputBlock ? n : kInflateOutputBlock;
      int idx;
      {
        std::unique_lock<std::mutex> lock(m_);
        WorkerWait(lock, [&] { return count_ < kSlots || abandoned_; });
        if (abandoned_) throw Abandoned{};
        idx = (head_ + count_) % kSlots;
      }
      std::memcpy(slots_[idx].get(), data, k);  // slot idx is the worker's until counted
      {
        std::lock_guard<std::mutex> lock(m_);
        lengths_[idx] = k;
        ++count_;
        if (count_ >= kBatch) WakeMain();
      }
      data += k;
      n -= k;
    }
  }

  size_t Read(uint8_t* buf, size_t n) {
    std::unique_lock<std::mutex> lock(m_);
    read_buf_ = buf;
    read_want_ = n;
    read_pending_ = true;
    read_done_ = false;
    WakeMain();
    WorkerWait(lock, [&] { return read_done_ || abandoned_; });
    if (abandoned_) throw Abandoned{};
    if (read_error_) std::rethrow_exception(read_error_);
    return read_got_;
  }

  void WorkerFinished(std::exception_ptr error) {
    std::lock_guard<std::mutex> lock(m_);
    worker_error_ = std::move(error);
    worker_done_ = true;
    WakeMain();
  }

  // ---- calling thread ----
  // Serves reads and hands blocks to `out` until the worker is done.
  // Returns the worker's exception (if any); a sink exception propagates.
  std::exception_ptr Serve(CompressedInput& in, OutputSink& out) {
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
      MainWait(lock, [&] { return read_pending_ || count_ > 0 || worker_done_; });
      if (read_pending_) {
        uint8_t* buf = read_buf_;
        size_t want = read_want_;
        read_pending_ = false;
        lock.unlock();
        size_t got = 0;
        std::exception_ptr error;
        try {
          got = in.Read(buf, want);
        } catch (...) {
          error = std::current_exception();
        }
        lock.lock();
        read_got_ = got;
        read_error_ = error;
        read_done_ = true;
        WakeWorker();
        continue;
      }
      if (count_ > 0) {
        int idx = head_;
        size_t len = lengths_[idx];
        lock.unlock();
        out.Put(slots_[idx].get(), len);  // may throw: the caller abandons the worker
        lock.lock();
        head_ = (head_ + 1) % kSlots;
        --count_;
        if (kSlots - count_ >= kBatch) WakeWorker();
        continue;
      }
      return worker_error_;  // worker done, nothing queued
    }
  }

  void Abandon() {
    std::lock_guard<std::mutex> lock(m_);
    abandoned_ = true;
    WakeWorker();
  }

 private:
  // Each side sleeps on its own condition and is woken only while it
  // sleeps, which keeps the hand-over of a block cheap. Called with m_ held.
  template <typename Pred>
  void WorkerWait(std::unique_lock<std::mutex>& lock, Pred pred) {
    while (!pred()) {
      worker_sleeping_ = true;
      worker_cv_.wait(lock);
      worker_sleeping_ = false;
    }
  }
  template <typename Pred>
  void MainWait(std::unique_lock<std::mutex>& lock, Pred pred) {
    while (!pred()) {
      main_sleeping_ = true;
      main_cv_.wait(lock);
      main_sleeping_ = false;
    }
  }
  void WakeWorker() {
    if (worker_sleeping_) worker_cv_.notify_one();
  }
  void WakeMain() {
    if (main_sleeping_) main_cv_.notify_one();
  }

  std::mutex m_;
  std::condition_variable worker_cv_;
  std::condition_variable main_cv_;
  bool worker_sleeping_ = false;
  bool main_sleeping_ = false;
  std::unique_ptr<uint8_t[]> slots_[kSlots];
  size_t lengths_[kSlots] = {};
  int head_ = 0;
  int count_ = 0;
  bool read_pending_ = false;
  bool read_done_ = false;
  uint8_t* read_buf_ = nullptr;
  size_t read_want_ = 0;
  size_t read_got_ = 0;
  std::exception_ptr read_error_;
  bool worker_done_ = false;
  std::exception_ptr worker_error_;
  bool abandoned_ = false;
};

class ProxyInput final : public CompressedInput {
 public:
  explicit ProxyInput(Pipe& p) : p_(p) {}
  bool NextByte(uint8_t& byte) override { return p_.Read(&byte, 1) == 1; }
  size_t Read(uint8_t* out, size_t n) override { return p_.Read(out, n); }

 private:
  Pipe& p_;
};

class ProxySink final : public OutputSink {
 public:
  explicit ProxySink(Pipe& p) : p_(p) {}
  void Put(const uint8_t* data, size_t n) override { p_.Put(data, n); }

 private:
  Pipe& p_;
};

}  // namespace

// Worth it only with a core to spare beside the caller's and the system's
// other work: on two cores the hand-over costs more than the overlap gains.
bool InflateHasPipeline() {
  static const bool worth_it = std::thread::hardware_concurrency() >= 3;
  return worth_it;
}

void InflateStreamingPipelined(CompressedInput& in, OutputSink& out) {
  auto pipe = std::make_unique<Pipe>();
  std::thread worker;
  try {
    worker = std::thread([&p = *pipe] {
      std::exception_ptr error;
      try {
        ProxyInput pin(p);
        ProxySink pout(p);
        InflateStreaming(pin, pout);
      } catch (const Abandoned&) {
      } catch (...) {
        error = std::current_exception();
      }
      p.WorkerFinished(error);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the plain engine.
    InflateStreaming(in, out);
    return;
  }
  std::exception_ptr worker_error;
  try {
    worker_error = pipe->Serve(in, out);
  } catch (...) {
    pipe->Abandon();
    worker.join();
    throw;
  }
  worker.join();
  if (worker_error) std::rethrow_exception(worker_error);
}

#endif

}  // namespace vsu::zip
