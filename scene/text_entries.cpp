// Text copies and the in-place walk over delimited entries (the texture
// search path is walked with ';').
#include "scene/text_entries.h"

#include <cstring>

char *KvCopyText(const char *text) { return text ? strdup(text) : 0; }

char *KvNextEntry(char *text, char delimiter, long &cursor) {
  if (!text || cursor < 0)
    return 0;
  long i = cursor;
  while (text[i] == delimiter)
    i++;
  long start = i;
  while (text[i] != '\0' && text[i] != delimiter)
    i++;
  if (text[i] == '\0') {
    cursor = -1;
  } else {
    text[i] = '\0';
    cursor = i + 1;
  }
  return i > start ? text + start : 0;
}
