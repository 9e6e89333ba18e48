/* A small XDND drop target for the drag tests: a 240 x 160 window at the
 * given screen position that accepts a copy of a text/uri-list, prints each
 * step of the exchange on stdout ("ENTER", "DROP", "URI <list>") and exits
 * once the data has arrived, or after 30 seconds.
 *   xdnd-drop-target X Y */
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static Atom atom(Display* d, const char* name)
{
    return XInternAtom(d, name, False);
}

static void sendClientMessage(Display* d, Window to, Atom type, long l0, long l1, long l4)
{
    XEvent r;
    memset(&r, 0, sizeof r);
    r.xclient.type = ClientMessage;
    r.xclient.display = d;
    r.xclient.window = to;
    r.xclient.message_type = type;
    r.xclient.format = 32;
    r.xclient.data.l[0] = l0;
    r.xclient.data.l[1] = l1;
    r.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &r);
    XFlush(d);
}

/* Prints what the source put into the property and tells it the drop is done. */
static void finishDrop(Display* d, Window w, Window source, Atom property)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    if (XGetWindowProperty(d, w, property, 0, 65536, True, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != NULL)
    {
        printf("URI %s\n", (char*)data);
        XFree(data);
    }
    else
        printf("NO DATA\n");
    /* XdndFinished: accepted, with a copy; the data sits in l[2], not l[4]. */
    XEvent r;
    memset(&r, 0, sizeof r);
    r.xclient.type = ClientMessage;
    r.xclient.display = d;
    r.xclient.window = source;
    r.xclient.message_type = atom(d, "XdndFinished");
    r.xclient.format = 32;
    r.xclient.data.l[0] = (long)w;
    r.xclient.data.l[1] = 1;
    r.xclient.data.l[2] = (long)atom(d, "XdndActionCopy");
    XSendEvent(d, source, False, NoEventMask, &r);
    XFlush(d);
}

int main(int argc, char** argv)
{
    Display* d = XOpenDisplay(NULL);
    if (d == NULL || argc < 3)
        return 2;
    alarm(30);
    XSetWindowAttributes attrs;
    attrs.override_redirect = True;
    attrs.background_pixel = 0x3060a0;
    Window w =
        XCreateWindow(d, DefaultRootWindow(d), atoi(argv[1]), atoi(argv[2]), 240, 160, 0, CopyFromParent,
                      InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    long version = 5;
    XChangeProperty(d, w, atom(d, "XdndAware"), XA_ATOM, 32, PropModeReplace, (unsigned char*)&version, 1);
    XMapRaised(d, w);
    XSync(d, False);
    printf("READY\n");
    fflush(stdout);

    const Atom property = atom(d, "MORVEK_DROPPED");
    Window source = None;
    for (;;)
    {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == SelectionNotify)
        {
            finishDrop(d, w, source, property);
            fflush(stdout);
            return 0;
        }
        if (e.type != ClientMessage)
            continue;
        const XClientMessageEvent* m = &e.xclient;
        source = (Window)m->data.l[0];
        if (m->message_type == atom(d, "XdndEnter"))
            printf("ENTER version %lu\n", (unsigned long)m->data.l[1] >> 24);
        else if (m->message_type == atom(d, "XdndPosition"))
            /* XdndStatus: will accept, send more positions, copy. */
            sendClientMessage(d, source, atom(d, "XdndStatus"), (long)w, 1 | 2,
                              (long)atom(d, "XdndActionCopy"));
        else if (m->message_type == atom(d, "XdndLeave"))
            printf("LEAVE\n");
        else if (m->message_type == atom(d, "XdndDrop"))
        {
            printf("DROP\n");
            XConvertSelection(d, atom(d, "XdndSelection"), atom(d, "text/uri-list"), property, w,
                              (Time)m->data.l[2]);
        }
        fflush(stdout);
    }
}
