/*
 * Wraps a pthread key for PerThread: the constructor registers the destroy function, and get and
 * set reach the calling thread's own slot.
 */
#include "voxel/per_thread.hpp"

#include <pthread.h>

#include <type_traits>

#include "base/fatal.hpp"

namespace voxel::per_thread::detail {

static_assert(std::is_integral_v<pthread_key_t> && sizeof(pthread_key_t) <= sizeof(unsigned),
              "a thread key fits the field that keeps it");

Key::Key(void (*destroy)(void*)) {
  pthread_key_t made;
  if (pthread_key_create(&made, destroy) != 0) base::fatal::fatal("thread key");
  key = static_cast<unsigned>(made);
}

// Null until this thread calls set, which tells PerThread::get to make the object.
void* Key::get() const { return pthread_getspecific(static_cast<pthread_key_t>(key)); }

void Key::set(void* value) const {
  if (pthread_setspecific(static_cast<pthread_key_t>(key), value) != 0) base::fatal::fatal("thread key");
}

}  // namespace voxel::per_thread::detail
