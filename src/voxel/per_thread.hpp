// Working memory that each thread keeps between calls (a flood queue, a mesher's lists),
// made on a thread's first call and freed when that thread ends.
//
// Not `thread_local`: with mingw-w64's emulated TLS, a thread-local object's storage is
// freed before its destructor runs at thread exit, so a thread-local vector hands free()
// a pointer read from freed memory and corrupts the heap. That showed as rare crashes of
// the Windows program in an exiting world-generation thread. A thread key's destructor is
// given the object's own pointer instead, on Linux and Windows alike.
#pragma once

namespace voxel::per_thread {

namespace detail {

// One key of the thread library; never deleted, since objects may be reached until exit.
struct Key {
  explicit Key(void (*destroy)(void*));
  void* get() const;
  void set(void* value) const;

  unsigned key = 0;
};

}  // namespace detail

template <typename T>
class PerThread {
 public:
  PerThread() : key_(&destroy) {}
  PerThread(const PerThread&) = delete;
  PerThread& operator=(const PerThread&) = delete;

  // The calling thread's own T, default-made on its first call.
  T& get() const {
    if (void* mine = key_.get()) return *static_cast<T*>(mine);
    T* made = new T();
    key_.set(made);
    return *made;
  }

 private:
  static void destroy(void* object) { delete static_cast<T*>(object); }

  detail::Key key_;
};

}  // namespace voxel::per_thread
