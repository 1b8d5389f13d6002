/* Reads a .bib file with btparse, the reference C reader, and visits every
   entry and field with macros expanded, as bench_read does with the library.
   Prints: entries, value bytes, seconds, peak memory in KiB. */
#include <btparse.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* The peak resident memory of this program alone, in KiB: the high-water mark
   of its own address space. (The rusage figure would start from the memory of
   the process that started this one.) */
static long peakKiB(void) {
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  long kib = -1;
  while (status && fgets(line, sizeof line, status))
    if (sscanf(line, "VmHWM: %ld kB", &kib) == 1) break;
  if (status) fclose(status);
  if (kib < 0) {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    kib = ru.ru_maxrss;
  }
  return kib;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: btparse_read FILE.bib\n");
    return 2;
  }
  const double start = now();
  FILE* in = fopen(argv[1], "r");
  if (!in) {
    perror(argv[1]);
    return 1;
  }
  bt_initialize();
  bt_set_stringopts(BTE_REGULAR, BTO_MACRO);
  bt_set_stringopts(BTE_MACRODEF, BTO_MACRO);
  long entries = 0;
  long bytes = 0;
  boolean status;
  AST* entry;
  while ((entry = bt_parse_entry(in, argv[1], 0, &status)) != NULL) {
    if (bt_entry_metatype(entry) == BTE_REGULAR) {
      ++entries;
      char* name;
      AST* field = NULL;
      bytes += (long)strlen(bt_entry_key(entry) ? bt_entry_key(entry) : "");
      while ((field = bt_next_field(entry, field, &name)) != NULL) {
        const char* text = bt_get_text(field);
        if (text) bytes += (long)strlen(text);
      }
    }
    bt_free_ast(entry);
  }
  fclose(in);
  bt_cleanup();
  const double seconds = now() - start;
  printf("%ld %ld %.6f %ld\n", entries, bytes, seconds, peakKiB());
  return 0;
}
