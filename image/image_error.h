// Failure reports of the image code: a message with one "%s" filled by a
// file, texture or mode name, handed to the default error handler.
#ifndef VADODURIV_IMAGE_IMAGE_ERROR_H
#define VADODURIV_IMAGE_IMAGE_ERROR_H

// Formats `format` with `arg` (no fixed buffer) and reports it at `location`.
void KvImageReport(const char *format, const char *arg, const char *location, long level);

#endif
