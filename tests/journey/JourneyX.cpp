// The journey's own X helper: a picture of the whole screen, and the
// close request a window manager would send (Xvfb runs without one).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet. A failed request gives a
    // null reply, which becomes XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

int Close(const char* id)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    // Base 0 accepts the window id as decimal or as hexadecimal with 0x.
    e.window = xcb_window_t(std::strtoul(id, nullptr, 0));
    e.type = Atom(c, "WM_PROTOCOLS");
    e.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    // The checked send waits for the server's verdict, so the event has been processed before the
    // disconnect and a bad window id comes back as an error. With an empty event mask the event
    // goes to the client that created the window.
    xcb_generic_error_t* error =
        xcb_request_check(c, xcb_send_event_checked(c, 0, e.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e)));
    const int rc = error ? 1 : 0;
    if (error)
        std::fprintf(stderr, "journey-x: close failed with X error %d\n", error->error_code);
    std::free(error);
    xcb_disconnect(c);
    return rc;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "close") == 0)
        return Close(argv[2]);
    if (argc != 3 || std::strcmp(argv[1], "grab") != 0) {
        std::fprintf(stderr, "usage: journey-x grab FILE.png | close WINDOW\n");
        return 2;
    }
    // Created after the close branch, so that closing a window needs no Qt application.
    QGuiApplication app(argc, argv);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    return shot.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
