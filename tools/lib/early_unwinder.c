// Preloaded into every program that tools/with_wine runs: it ends one thread before the program starts, so that the C
// library has loaded the unwinder that ends threads, and keeps it, before Wine runs.
//
// The C library loads that unwinder when a thread first ends, holding the dynamic loader's lock. Wine ends each thread
// with pthread_exit, and the other threads of an exiting process with a signal whose handler calls pthread_exit too.
// A thread that takes the signal while it is itself ending, and loading the unwinder, ends with the lock still held:
// every other thread and the exit then wait on it for good, and the process hangs or is killed.
#include <pthread.h>
#include <stddef.h>

static void* end_at_once(void* value) { pthread_exit(value); }

__attribute__((constructor)) static void load_the_unwinder(void) {
  pthread_t thread;
  if (pthread_create(&thread, NULL, end_at_once, NULL) == 0) pthread_join(thread, NULL);
}
