/* A window of another program for the X11 desktop tests: a GTK window with one multi-line text
 * box, like the message box of a chat app.
 *   text_window <title> [microseconds]
 * With microseconds it is a slow reader, like a busy editor: it sleeps that long on every key
 * event before it handles it.
 * prints "ready <window id> <pid>" when shown; then answers lines on its standard input:
 *   text   -> the box's text as one line of hexadecimal UTF-8 bytes ("-" when empty)
 *   clear  -> empties the box, answers "ok"
 *   select <hex> -> puts the text (hexadecimal UTF-8 bytes) in the box and selects all of it, so
 *             the copy key copies it; answers "ok"
 *   focus  -> takes the keyboard focus without coming to the top, answers "ok" once the
 *             display has it
 *   presses -> the names of the keys (X key symbols) pressed in the window since the last
 *             "presses", once every key event the display sent before is in, separated by
 *             blanks ("-" when none)
 *   feed <hexadecimal UTF-8> -> hands the window a key down and up per character (the
 *             character's keyval, made inside the program with no keyboard map or display in
 *             between), one character per turn of the main loop, through the same handlers as
 *             typed keys (a slow reader sleeps on each), and answers "fed <seconds>": how fast
 *             the window itself takes the text as key events
 *   await <count> -> once the box holds at least that many characters, or when its text has not
 *             changed for 2 s: "at <microseconds> <characters>", the monotonic time of the text's
 *             last change and the characters it holds
 *   quit   -> ends */
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static GtkTextBuffer* buffer;
static GtkWidget* window;
static GtkWidget* view;
static gulong key_delay_us;
static GString* presses;

static gboolean note_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  (void)widget;
  (void)data;
  const gchar* name = gdk_keyval_name(event->keyval);
  if (presses->len > 0) g_string_append_c(presses, ' ');
  g_string_append(presses, name != NULL ? name : "?");
  return FALSE; /* the text box handles it as usual */
}

/* After a round trip, every key event the display sent before it is queued: handle those first. */
static void answer_presses(void) {
  gdk_display_sync(gtk_widget_get_display(window));
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  printf("%s\n", presses->len > 0 ? presses->str : "-");
  fflush(stdout);
  g_string_truncate(presses, 0);
}

static gboolean on_key(GtkWidget* widget, GdkEvent* event, gpointer data) {
  (void)widget;
  (void)event;
  (void)data;
  g_usleep(key_delay_us);
  return FALSE; /* the text box handles it as usual */
}

/* The text being fed, and where the next character starts. */
static gchar* fed_text;
static const gchar* fed_next;
static gint64 fed_since;

/* A key event as the display would deliver it to the window. */
static void hand_key(guint keyval, gboolean down) {
  GdkWindow* gdk = gtk_widget_get_window(window);
  GdkEvent* event = gdk_event_new(down ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
  event->key.window = g_object_ref(gdk);
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdk));
  gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

static gboolean feed_one(gpointer data) {
  (void)data;
  if (*fed_next == '\0') {
    printf("fed %.6f\n", (double)(g_get_monotonic_time() - fed_since) / 1e6);
    fflush(stdout);
    g_free(fed_text);
    fed_text = NULL;
    return G_SOURCE_REMOVE;
  }
  const guint keyval = gdk_unicode_to_keyval(g_utf8_get_char(fed_next));
  hand_key(keyval, TRUE);
  hand_key(keyval, FALSE);
  fed_next = g_utf8_next_char(fed_next);
  return G_SOURCE_CONTINUE;
}

static void start_feed(const gchar* hex) {
  const size_t length = strlen(hex) / 2;
  g_free(fed_text);
  fed_text = g_malloc(length + 1);
  for (size_t i = 0; i < length; ++i) {
    const gchar pair[3] = {hex[2 * i], hex[2 * i + 1], '\0'};
    fed_text[i] = (gchar)strtoul(pair, NULL, 16);
  }
  fed_text[length] = '\0';
  if (!g_utf8_validate(fed_text, -1, NULL)) {
    printf("bad\n");
    fflush(stdout);
    g_free(fed_text);
    fed_text = NULL;
    return;
  }
  fed_next = fed_text;
  fed_since = g_get_monotonic_time();
  g_idle_add_full(G_PRIORITY_DEFAULT, feed_one, NULL, NULL);
}

/* The characters an "await" waits for (0: none), when the text last changed, and the timer that
 * answers when it stops changing. */
static gint awaited;
static gint64 changed_at;
static guint quiet_timer;

static void answer_await(void) {
  printf("at %" G_GINT64_FORMAT " %d\n", changed_at, gtk_text_buffer_get_char_count(buffer));
  fflush(stdout);
  awaited = 0;
  if (quiet_timer != 0) g_source_remove(quiet_timer);
  quiet_timer = 0;
}

static gboolean on_quiet(gpointer data) {
  (void)data;
  quiet_timer = 0;
  answer_await();
  return G_SOURCE_REMOVE;
}

static void await_quiet(void) {
  if (quiet_timer != 0) g_source_remove(quiet_timer);
  quiet_timer = g_timeout_add(2000, on_quiet, NULL);
}

static void on_changed(GtkTextBuffer* changed, gpointer data) {
  (void)data;
  changed_at = g_get_monotonic_time();
  if (awaited == 0) return;
  if (gtk_text_buffer_get_char_count(changed) >= awaited) {
    answer_await();
  } else {
    await_quiet();
  }
}

static void start_await(const gchar* count) {
  awaited = (gint)strtol(count, NULL, 10);
  if (awaited <= 0 || gtk_text_buffer_get_char_count(buffer) >= awaited) {
    answer_await();
  } else {
    await_quiet();
  }
}

static void answer_text(void) {
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  if (*text == '\0') {
    printf("-\n");
  } else {
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) printf("%02x", *p);
    printf("\n");
  }
  fflush(stdout);
  g_free(text);
}

/* Puts the text of the hexadecimal UTF-8 bytes in the box, all of it selected. */
static void select_text(const gchar* hex) {
  GString* text = g_string_new(NULL);
  for (const gchar* p = hex; g_ascii_isxdigit(p[0]) && g_ascii_isxdigit(p[1]); p += 2) {
    g_string_append_c(text, (gchar)(g_ascii_xdigit_value(p[0]) * 16 + g_ascii_xdigit_value(p[1])));
  }
  gtk_text_buffer_set_text(buffer, text->str, (gint)text->len);
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gtk_text_buffer_select_range(buffer, &start, &end);
  g_string_free(text, TRUE);
}

static gboolean on_input(GIOChannel* channel, GIOCondition condition, gpointer data) {
  (void)data;
  if (condition & (G_IO_HUP | G_IO_ERR)) {
    gtk_main_quit();
    return FALSE;
  }
  gchar* line = NULL;
  if (g_io_channel_read_line(channel, &line, NULL, NULL, NULL) != G_IO_STATUS_NORMAL) {
    gtk_main_quit();
    return FALSE;
  }
  g_strstrip(line);
  if (strcmp(line, "text") == 0) {
    answer_text();
  } else if (strcmp(line, "clear") == 0) {
    gtk_text_buffer_set_text(buffer, "", 0);
    printf("ok\n");
    fflush(stdout);
  } else if (strncmp(line, "select ", 7) == 0) {
    select_text(line + 7);
    printf("ok\n");
    fflush(stdout);
  } else if (strcmp(line, "focus") == 0) {
    /* The keyboard focus alone: the window keeps its place in the stacking order. */
    GdkWindow* gdk = gtk_widget_get_window(window);
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), RevertToParent, CurrentTime);
    gtk_widget_grab_focus(view);
    gdk_display_sync(gtk_widget_get_display(window));
    printf("ok\n");
    fflush(stdout);
  } else if (strcmp(line, "presses") == 0) {
    answer_presses();
  } else if (strncmp(line, "feed ", 5) == 0 && fed_text == NULL) {
    start_feed(line + 5);
  } else if (strncmp(line, "await ", 6) == 0) {
    start_await(line + 6);
  } else if (strcmp(line, "quit") == 0) {
    gtk_main_quit();
  }
  g_free(line);
  return TRUE;
}

static gboolean announce(gpointer window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  printf("ready %lu %d\n", (unsigned long)gdk_x11_window_get_xid(gdk), (int)getpid());
  fflush(stdout);
  return FALSE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argc > 1 ? argv[1] : "Text window");
  gtk_window_set_default_size(GTK_WINDOW(window), 400, 120);
  view = gtk_text_view_new();
  buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
  g_signal_connect(buffer, "changed", G_CALLBACK(on_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  presses = g_string_new(NULL);
  g_signal_connect(window, "key-press-event", G_CALLBACK(note_press), NULL);
  if (argc > 2) {
    key_delay_us = strtoul(argv[2], NULL, 10);
    g_signal_connect(window, "key-press-event", G_CALLBACK(on_key), NULL);
    g_signal_connect(window, "key-release-event", G_CALLBACK(on_key), NULL);
  }
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(view);
  GIOChannel* input = g_io_channel_unix_new(0);
  g_io_add_watch(input, G_IO_IN | G_IO_HUP | G_IO_ERR, on_input, NULL);
  g_timeout_add(200, announce, window);
  gtk_main();
  return 0;
}
