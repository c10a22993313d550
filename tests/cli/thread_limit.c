/* Preloaded into sdlm by a test: pthread_create starts as many threads as
 * SDLM_TEST_THREADS_ALLOWED says (0 when unset) and then fails with EAGAIN,
 * as a system out of threads does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>

typedef int (*create_function)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
    static int started = 0;
    const char* allowed = getenv("SDLM_TEST_THREADS_ALLOWED");
    if (started >= (allowed ? atoi(allowed) : 0)) return EAGAIN;
    ++started;
    const create_function next = (create_function)dlsym(RTLD_NEXT, "pthread_create");
    return next(thread, attributes, start, argument);
}
