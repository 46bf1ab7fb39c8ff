// Compressed disk images: gzip files are decompressed as they are (the result is whatever
// image was compressed), DCM archives of the disk-archiving program are decoded into an ATR
// image. Every record coding of DCM is decoded, over any number of passes; the archive must
// hold one disk (multi-file archives must be joined first). Nothing is compressed here.
//
// Needs: zlib's gzip file reading; Aprint (core/log).
// Gives: CompressedFile_ExtractGZ and CompressedFile_DCMtoATR to the disk drives (devices/sio)
//        and to the emulator menu's conversion of a file.
#pragma once
#include <cstdio>

// Decompress the gzip file at filename into outfp (written from its current position);
// 1 on success, 0 on failure (a truncated or damaged stream is a failure, and so is one that
// unpacks to more than SIO_MAX_IMAGE_SIZE bytes).
int CompressedFile_ExtractGZ(const char *filename, FILE *outfp);
// The same for an open gzip file (read from its start through a copy of its descriptor;
// infp stays open, its position is not kept); name is for the messages. Images that
// unpack to more than SIO_MAX_IMAGE_SIZE bytes are refused.
int CompressedFile_ExtractGZFile(FILE *infp, const char *name, FILE *outfp);
// Decode the DCM archive inf (positioned at its first byte) into an ATR image written to outfp
// from its current position (an empty file); 1 on success, 0 on failure (also beyond
// SIO_MAX_SECTORS sectors). A failed conversion
// leaves a partial output for the caller to discard.
int CompressedFile_DCMtoATR(FILE *inf, FILE *outfp);
