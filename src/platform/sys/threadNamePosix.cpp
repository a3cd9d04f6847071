#include "platform/sys/threadName.h"

#include <pthread.h>

namespace sys {

void nameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}

}  // namespace sys
