#pragma once

// A stand-in of the BSDs' and macOS's <sys/event.h>, so that the kqueue
// watcher compiles on Linux and a slip in it fails the build. Only the
// declarations: nothing here is linked or run. The struct, the macro and
// the values are those of macOS's and FreeBSD's own header.

#include <cstdint>
#include <ctime>

struct kevent {
    uintptr_t ident; // identifier for this event, here a descriptor
    int16_t filter; // filter for event
    uint16_t flags; // general flags
    uint32_t fflags; // filter-specific flags
    intptr_t data; // filter-specific data
    void* udata; // opaque user data
};

#define EV_SET(kevp, a, b, c, d, e, f)                                                             \
    do {                                                                                           \
        struct kevent* kevp_ = (kevp);                                                             \
        kevp_->ident = (a);                                                                        \
        kevp_->filter = (b);                                                                       \
        kevp_->flags = (c);                                                                        \
        kevp_->fflags = (d);                                                                       \
        kevp_->data = (e);                                                                         \
        kevp_->udata = (f);                                                                        \
    } while (0)

#define EVFILT_READ (-1)
#define EVFILT_VNODE (-4)

#define EV_ADD 0x0001
#define EV_DELETE 0x0002
#define EV_ENABLE 0x0004
#define EV_DISABLE 0x0008
#define EV_ONESHOT 0x0010
#define EV_CLEAR 0x0020
#define EV_EOF 0x8000
#define EV_ERROR 0x4000

#define NOTE_DELETE 0x00000001
#define NOTE_WRITE 0x00000002
#define NOTE_EXTEND 0x00000004
#define NOTE_ATTRIB 0x00000008
#define NOTE_LINK 0x00000010
#define NOTE_RENAME 0x00000020
#define NOTE_REVOKE 0x00000040

extern "C" {
int kqueue(void);
int kevent(int kq, const struct kevent* changelist, int nchanges, struct kevent* eventlist,
    int nevents, const struct timespec* timeout);
}
