// Small text helpers shared by the scene's operations.
#ifndef VADODURIV_SCENE_TEXT_ENTRIES_H
#define VADODURIV_SCENE_TEXT_ENTRIES_H

// Copy made with strdup, or null for a null text.
char *KvCopyText(const char *text);

// Next entry of a text of entries separated by `delimiter`, taken in place:
// skips delimiters at the cursor, terminates the entry at the next delimiter
// and moves the cursor past it; the cursor becomes -1 at the end of the text.
// Yields null when no characters were taken or the cursor is -1.
char *KvNextEntry(char *text, char delimiter, long &cursor);

#endif
