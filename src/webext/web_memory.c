// Loaded by WebKit into the page's web process. The web process allocates through the C library
// (the shell starts it with Malloc=1), whose heap keeps what the page frees as free chunks between
// live ones: pictures decoded and dropped, the pet's drawing buffers, the script engine's blocks.
// Only the top of the heap is given back by itself, so a web process that had drawn the pet held
// tens of megabytes of free memory for good. Every few seconds the free pages inside the heap are
// handed back to the system; the chunks stay where they are and cost a page fault when used again.
// With the pet drawing, what was handed back was in use again within ten seconds, so the period
// is short: a trim of a quiet heap costs well under a millisecond.
#include <glib.h>
#include <gmodule.h>
#include <malloc.h>

enum { TRIM_SECONDS = 5 };
// Buffers of this size or more get pages of their own, given back as soon as they are freed.
// Smaller ones come from the heap, and the page's paint buffers are among them: the drifting
// ribbon paints a 2 to 3 MB buffer many times a second, and from the heap each one reuses the
// chunk the last one freed. With pages of their own from 128 KiB up, every frame mapped, faulted
// in and unmapped a new buffer, and the process's size swung by up to 20 MiB from one moment to
// the next; 30-minute soaks of the home screen now stay within 4 MiB from sample to sample.
enum { OWN_PAGES_FROM = 8 * 1024 * 1024 };

static gboolean trim(gpointer unused) {
  (void)unused;
  malloc_trim(0);
  return G_SOURCE_CONTINUE;
}

// WebKit calls this on the web process's main thread once the extension is loaded; the process's
// main loop runs the timer.
G_MODULE_EXPORT void webkit_web_extension_initialize(void* extension);
G_MODULE_EXPORT void webkit_web_extension_initialize(void* extension) {
  (void)extension;
  mallopt(M_MMAP_THRESHOLD, OWN_PAGES_FROM);
  g_timeout_add_seconds(TRIM_SECONDS, trim, NULL);
}
