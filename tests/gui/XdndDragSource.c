/* A small XDND drag source for the drop tests: offers one file as a
 * text/uri-list to the XDND-aware window under the given screen position,
 * moves onto it from 60 pixels above (as a drag from outside passes over
 * other parts of the window first), drops, hands over the data when asked and prints each step
 * on stdout ("TARGET <id>", "STATUS <accept>", "SENT <uri>", "FINISHED"). It
 * exits once the target says the drop is finished, or after 10 seconds.
 *   xdnd-drag-source FILE X Y */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static Atom atom(Display* d, const char* name)
{
    return XInternAtom(d, name, False);
}

static int isAware(Display* d, Window w)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    const int found = XGetWindowProperty(d, w, atom(d, "XdndAware"), 0, 1, False, AnyPropertyType, &type,
                                         &format, &count, &after, &data) == Success &&
                      data != NULL && count > 0;
    if (data != NULL)
        XFree(data);
    return found;
}

/* The outermost XDND-aware window at the root position. */
static Window targetAt(Display* d, int x, int y)
{
    Window root = DefaultRootWindow(d), from = root, child = None;
    int cx, cy;
    while (XTranslateCoordinates(d, root, from, x, y, &cx, &cy, &child) && child != None)
    {
        if (isAware(d, child))
            return child;
        from = child;
    }
    return None;
}

static void sendMessage(Display* d, Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

static void answerRequest(Display* d, const XSelectionRequestEvent* request, const char* uri)
{
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = request->requestor;
    reply.xselection.selection = request->selection;
    reply.xselection.target = request->target;
    reply.xselection.time = request->time;
    reply.xselection.property = None;
    if (request->target == atom(d, "text/uri-list") && request->property != None)
    {
        XChangeProperty(d, request->requestor, request->property, request->target, 8, PropModeReplace,
                        (const unsigned char*)uri, (int)strlen(uri));
        reply.xselection.property = request->property;
        printf("SENT %s", uri);
    }
    XSendEvent(d, request->requestor, False, NoEventMask, &reply);
    XFlush(d);
}

/* Waits up to `seconds` for the next event. */
static int nextEvent(Display* d, XEvent* e, double seconds)
{
    const int fd = ConnectionNumber(d);
    while (!XPending(d))
    {
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        struct timeval wait = {(time_t)seconds, (suseconds_t)((seconds - (double)(time_t)seconds) * 1e6)};
        if (select(fd + 1, &fds, NULL, NULL, &wait) <= 0)
            return 0;
    }
    XNextEvent(d, e);
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: xdnd-drag-source FILE X Y\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (d == NULL)
        return 2;
    char uri[4096];
    snprintf(uri, sizeof uri, "file://%s\r\n", argv[1]);
    const int x = atoi(argv[2]), y = atoi(argv[3]);

    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, atom(d, "XdndSelection"), source, CurrentTime);
    const Window target = targetAt(d, x, y);
    printf("TARGET %lu\n", (unsigned long)target);
    fflush(stdout);
    if (target == None)
        return 1;

    const Atom copy = atom(d, "XdndActionCopy");
    sendMessage(d, target, atom(d, "XdndEnter"), (long)source, 3L << 24, (long)atom(d, "text/uri-list"), 0,
                0);
    sendMessage(d, target, atom(d, "XdndPosition"), (long)source, 0, ((long)x << 16) | (y - 60), CurrentTime,
                (long)copy);

    int dropped = 0, moves = 0;
    XEvent e;
    const time_t end = time(NULL) + 10;
    while (time(NULL) < end && nextEvent(d, &e, 0.5))
    {
        if (e.type == SelectionRequest)
            answerRequest(d, &e.xselectionrequest, uri);
        else if (e.type == ClientMessage && e.xclient.message_type == atom(d, "XdndStatus"))
        {
            printf("STATUS %ld\n", e.xclient.data.l[1] & 1);
            /* Small moves above the position until the target has the data
             * (it looks at what lies under a move only once it has), then onto
             * the position, then the drop there. */
            ++moves;
            if (moves < 4)
                sendMessage(d, target, atom(d, "XdndPosition"), (long)source, 0,
                            ((long)x << 16) | (y - 60 + moves), CurrentTime, (long)copy);
            else if (moves == 4)
                sendMessage(d, target, atom(d, "XdndPosition"), (long)source, 0, ((long)x << 16) | y,
                            CurrentTime, (long)copy);
            else if (!dropped)
            {
                dropped = 1;
                sendMessage(d, target, atom(d, "XdndDrop"), (long)source, 0, CurrentTime, 0, 0);
            }
        }
        else if (e.type == ClientMessage && e.xclient.message_type == atom(d, "XdndFinished"))
        {
            printf("FINISHED\n");
            fflush(stdout);
            XCloseDisplay(d);
            return 0;
        }
        fflush(stdout);
    }
    printf("TIMEOUT\n");
    XCloseDisplay(d);
    return 1;
}
