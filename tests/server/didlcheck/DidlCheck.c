/* Reads DIDL-Lite documents with GUPnP-AV's parser, as its control points do:
 * each file named on the command line must parse, hold at least one object
 * (the parser refuses an empty DIDL-Lite), and every object must carry an id,
 * a parent id, a title and a class. One line per object on stdout:
 * "item|container<TAB>id<TAB>class<TAB>childCount<TAB>resources". Exit 0 when every
 * document passed, 1 otherwise (the reason on stderr). */
#include <libgupnp-av/gupnp-av.h>
#include <stdio.h>

static int g_objects;
static int g_bad;

static void Report(GUPnPDIDLLiteObject* object, const char* kind) {
  const char* id = gupnp_didl_lite_object_get_id(object);
  const char* parent = gupnp_didl_lite_object_get_parent_id(object);
  const char* title = gupnp_didl_lite_object_get_title(object);
  const char* upnpClass = gupnp_didl_lite_object_get_upnp_class(object);
  GList* resources = gupnp_didl_lite_object_get_resources(object);
  int count = -1;
  if (GUPNP_IS_DIDL_LITE_CONTAINER(object))
    count = gupnp_didl_lite_container_get_child_count(GUPNP_DIDL_LITE_CONTAINER(object));
  ++g_objects;
  if (!id || !parent || !title || !upnpClass) {
    fprintf(stderr, "object without id, parentID, title or class: %s\n", id ? id : "(no id)");
    g_bad = 1;
  }
  printf("%s\t%s\t%s\t%d\t%u\n", kind, id ? id : "", upnpClass ? upnpClass : "", count, g_list_length(resources));
  g_list_free_full(resources, g_object_unref);
}

static void OnItem(GUPnPDIDLLiteParser* parser, GUPnPDIDLLiteObject* object, gpointer data) {
  (void)parser;
  (void)data;
  Report(object, "item");
}

static void OnContainer(GUPnPDIDLLiteParser* parser, GUPnPDIDLLiteObject* object, gpointer data) {
  (void)parser;
  (void)data;
  Report(object, "container");
}

int main(int argc, char** argv) {
  int failed = 0;
  for (int i = 1; i < argc; ++i) {
    gchar* text = NULL;
    GError* error = NULL;
    if (!g_file_get_contents(argv[i], &text, NULL, &error)) {
      fprintf(stderr, "%s: %s\n", argv[i], error->message);
      g_error_free(error);
      failed = 1;
      continue;
    }
    GUPnPDIDLLiteParser* parser = gupnp_didl_lite_parser_new();
    g_signal_connect(parser, "item-available", G_CALLBACK(OnItem), NULL);
    g_signal_connect(parser, "container-available", G_CALLBACK(OnContainer), NULL);
    g_objects = 0;
    g_bad = 0;
    if (!gupnp_didl_lite_parser_parse_didl(parser, text, &error)) {
      fprintf(stderr, "%s: %s\n", argv[i], error->message);
      g_error_free(error);
      failed = 1;
    } else if (g_objects == 0 || g_bad) {
      fprintf(stderr, "%s: %s\n", argv[i], g_objects == 0 ? "no object" : "incomplete object");
      failed = 1;
    }
    g_object_unref(parser);
    g_free(text);
  }
  return failed;
}
