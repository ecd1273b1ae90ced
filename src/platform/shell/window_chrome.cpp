// What a title bar would give an undecorated window: resizing from thin grips along the edges, a
// window move the page starts from its own header, and files dropped from outside reported to the
// page as "drag-drop" events.
#include "platform/shell/shell_impl.h"
#include "platform/shell/window_bridge.h"

namespace orvel::shell {
namespace {

constexpr int EDGE = 5;     // grip thickness along the sides, in logical pixels
constexpr int CORNER = 12;  // grip size at the corners

struct Grip {
    GdkWindowEdge edge;
    const char* cursor;
    GtkAlign halign, valign;
    int width, height;  // -1: stretch along that side
};

const Grip GRIPS[] = {
    {GDK_WINDOW_EDGE_NORTH, "n-resize", GTK_ALIGN_FILL, GTK_ALIGN_START, -1, EDGE},
    {GDK_WINDOW_EDGE_SOUTH, "s-resize", GTK_ALIGN_FILL, GTK_ALIGN_END, -1, EDGE},
    {GDK_WINDOW_EDGE_WEST, "w-resize", GTK_ALIGN_START, GTK_ALIGN_FILL, EDGE, -1},
    {GDK_WINDOW_EDGE_EAST, "e-resize", GTK_ALIGN_END, GTK_ALIGN_FILL, EDGE, -1},
    {GDK_WINDOW_EDGE_NORTH_WEST, "nw-resize", GTK_ALIGN_START, GTK_ALIGN_START, CORNER, CORNER},
    {GDK_WINDOW_EDGE_NORTH_EAST, "ne-resize", GTK_ALIGN_END, GTK_ALIGN_START, CORNER, CORNER},
    {GDK_WINDOW_EDGE_SOUTH_WEST, "sw-resize", GTK_ALIGN_START, GTK_ALIGN_END, CORNER, CORNER},
    {GDK_WINDOW_EDGE_SOUTH_EAST, "se-resize", GTK_ALIGN_END, GTK_ALIGN_END, CORNER, CORNER},
};

gboolean grip_pressed(GtkWidget* grip, GdkEventButton* event, gpointer data) {
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    const auto* g = static_cast<const Grip*>(data);
    GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(grip));
    if (gtk_window_is_maximized(window)) return FALSE;
    gtk_window_begin_resize_drag(window, g->edge, static_cast<gint>(event->button), static_cast<gint>(event->x_root),
                                 static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

bool is_outside_file_drag(GdkDragContext* context) {
    if (gtk_drag_get_source_widget(context)) return false;  // a drag inside the page itself
    const GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next) {
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
    }
    return false;
}

Json drop_event(const char* type, std::vector<std::string> paths, double x, double y) {
    return Json{{"type", type}, {"paths", std::move(paths)}, {"position", {{"x", x}, {"y", y}}}};
}

}  // namespace

void Shell::Impl::add_edge_grips(GtkOverlay* overlay) {
    for (const Grip& g : GRIPS) {
        GtkWidget* box = gtk_event_box_new();
        gtk_widget_set_halign(box, g.halign);
        gtk_widget_set_valign(box, g.valign);
        gtk_widget_set_size_request(box, g.width, g.height);
        gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK);
        g_signal_connect(box, "button-press-event", G_CALLBACK(grip_pressed), const_cast<Grip*>(&g));
        g_signal_connect(box, "realize", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                             const auto* grip = static_cast<const Grip*>(data);
                             GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(w), grip->cursor);
                             gdk_window_set_cursor(gtk_widget_get_window(w), cursor);
                             if (cursor) g_object_unref(cursor);
                         }),
                         const_cast<Grip*>(&g));
        gtk_overlay_add_overlay(overlay, box);
    }
}

void Shell::Impl::track_presses() {
    // Connected before WebKit's own handlers, which still see every press (the handlers return FALSE).
    g_signal_connect(view, "button-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                         auto* self = static_cast<Shell::Impl*>(data);
                         if (e->type == GDK_BUTTON_PRESS && e->button == GDK_BUTTON_PRIMARY) {
                             self->press.held = true;
                             self->press.button = e->button;
                             self->press.x_root = e->x_root;
                             self->press.y_root = e->y_root;
                             self->press.time = e->time;
                         }
                         return FALSE;
                     }),
                     this);
    g_signal_connect(view, "button-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventButton* e, gpointer data) -> gboolean {
                         auto* self = static_cast<Shell::Impl*>(data);
                         if (e->button == GDK_BUTTON_PRIMARY) self->press.held = false;
                         return FALSE;
                     }),
                     this);
}

Result<void> Shell::Impl::start_dragging() {
    // The page asks after its own mousedown handler ran; by then a quick click may have ended.
    if (!press.held) return fail("没有按住的鼠标主键");
    press.held = false;  // the window manager owns the pointer until the move ends
    gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                               static_cast<gint>(press.y_root), press.time);
    return {};
}

// The steps of a file drop from outside, shared by GTK's drag signals and the harness's automation
// drop, so that a test drop takes the same way to the page as one from the desktop.

void Shell::Impl::drag_entered(double x, double y) {
    if (drag_inside) return;
    drag_inside = true;
    emit_now("drag-drop", drop_event("enter", {}, x, y));
}

void Shell::Impl::drop_started(double x, double y) {
    dropping = true;
    drop_x = x;
    drop_y = y;
}

bool Shell::Impl::drop_received(const std::vector<std::string>& uris) {
    dropping = false;
    drag_inside = false;
    std::vector<std::string> paths = local_drop_paths(uris);
    const bool taken = !paths.empty();
    emit_now("drag-drop", drop_event("drop", std::move(paths), drop_x, drop_y));
    return taken;
}

void Shell::Impl::automation_drop(const std::vector<std::string>& uris, double x, double y) {
    drag_entered(x, y);
    drop_started(x, y);
    drop_received(uris);
}

void Shell::Impl::accept_file_drops() {
    // The web view is a drop target of its own (it would open a dropped file as a page); drags of
    // files from outside are taken here before it sees them, drags inside the page are left to it.
    g_signal_connect(view, "drag-motion",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint x, gint y, guint time, gpointer data) -> gboolean {
                         auto* self = static_cast<Shell::Impl*>(data);
                         if (!is_outside_file_drag(c)) return FALSE;
                         self->drag_entered(x, y);
                         gdk_drag_status(c, GDK_ACTION_COPY, time);
                         g_signal_stop_emission_by_name(w, "drag-motion");
                         return TRUE;
                     }),
                     this);
    g_signal_connect(view, "drag-leave", G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, guint, gpointer data) {
                         auto* self = static_cast<Shell::Impl*>(data);
                         if (!is_outside_file_drag(c)) return;
                         g_signal_stop_emission_by_name(w, "drag-leave");
                         // GTK sends a leave just before every drop; report it only if no drop follows.
                         self->post([self] {
                             if (self->drag_inside && !self->dropping) {
                                 self->drag_inside = false;
                                 self->emit_now("drag-drop", drop_event("leave", {}, 0, 0));
                             }
                         });
                     }),
                     this);
    g_signal_connect(view, "drag-drop",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint x, gint y, guint time, gpointer data) -> gboolean {
                         auto* self = static_cast<Shell::Impl*>(data);
                         if (!is_outside_file_drag(c)) return FALSE;
                         self->drop_started(x, y);
                         gtk_drag_get_data(w, c, gdk_atom_intern_static_string("text/uri-list"), time);
                         g_signal_stop_emission_by_name(w, "drag-drop");
                         return TRUE;
                     }),
                     this);
    g_signal_connect(view, "drag-data-received",
                     G_CALLBACK(+[](GtkWidget* w, GdkDragContext* c, gint, gint, GtkSelectionData* selection, guint,
                                    guint time, gpointer data) {
                         auto* self = static_cast<Shell::Impl*>(data);
                         if (!self->dropping) return;
                         g_signal_stop_emission_by_name(w, "drag-data-received");
                         std::vector<std::string> uris;
                         if (gchar** list = gtk_selection_data_get_uris(selection)) {
                             for (gchar** u = list; *u; ++u) uris.emplace_back(*u);
                             g_strfreev(list);
                         }
                         const bool taken = self->drop_received(uris);
                         gtk_drag_finish(c, taken, FALSE, time);
                     }),
                     this);
}

}  // namespace orvel::shell
