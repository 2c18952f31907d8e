// AutoMutex: holds a pthread mutex for its scope.
#ifndef VRQ_AUTOMUTEX_H
#define VRQ_AUTOMUTEX_H

#include <pthread.h>

namespace VRQ {

class AutoMutex {
public:
    explicit AutoMutex(pthread_mutex_t &mutex) : _mutex(mutex) { pthread_mutex_lock(&_mutex); }
    explicit AutoMutex(pthread_mutex_t *mutex) : AutoMutex(*mutex) {}
    ~AutoMutex() { pthread_mutex_unlock(&_mutex); }
    AutoMutex(const AutoMutex &) = delete;
    AutoMutex &operator=(const AutoMutex &) = delete;

private:
    pthread_mutex_t &_mutex;
};

} // namespace VRQ

#endif
