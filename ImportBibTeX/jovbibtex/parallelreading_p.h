// Reading a large .bib file on several threads: the file is cut at the '@'s
// that open a line, each piece is read on its own, and the pieces are joined
// in file order into exactly what one reading from the start would give.
#ifndef JOVBIBTEX_PARALLELREADING_P_H
#define JOVBIBTEX_PARALLELREADING_P_H

#include <cstddef>
#include <string>

namespace jovbib {
class File;
}

namespace jovbib::detail {

/// How a reading in pieces is cut and run.
struct PieceReading {
  unsigned threads = 0;             ///< threads at most; 0: as many as the machine has, up to 8
  std::size_t pieceSize = 1 << 20;  ///< the least length of a piece, in bytes
  std::size_t smallestFile = std::size_t(8) << 20;  ///< files shorter than this are read in one piece
};

/// How File::readFromFile cuts a long file; tests make it cut short ones too.
PieceReading& readingInPieces();

/// Reads `fileName` into `file` as File::readFromFile(fileName, option) does,
/// in pieces on several threads, when the file is long enough by `how` and
/// `option` asks for nothing but a quote treatment; returns false, having done
/// nothing, otherwise (and when the file cannot be opened or read, so that the
/// reading in one piece reports it). Entries, fields, macros, preamble,
/// comments, warnings (in their order) and the first error are those of the
/// reading in one piece.
bool readInPieces(File& file, const std::string& fileName, int option, const PieceReading& how = {});

}  // namespace jovbib::detail

#endif
