// A program outside the project that uses the installed BibTeX library: an
// entry with fields, a file with a @string macro, and a value read with the
// macro resolved through the file. Built twice, once for each way of naming the
// library's headers (CONSUMER_PREFIXED: <jovbibtex/file.h>, otherwise <file.h>).
#ifdef CONSUMER_PREFIXED
#include <jovbibtex/file.h>
#else
#include <file.h>
#endif

#include <iostream>

int main() {
  using jovbib::ValuePart;
  jovbib::File bib;
  const ValuePart icse[] = {ValuePart(jovbib::Quoted, "Int. Conf. on Software Engineering")};
  bib.defineString("icse", std::begin(icse), std::end(icse));

  jovbib::Entry e("InProceedings", "parnas1984", 3);
  e.addField("Author", 4) += ValuePart(jovbib::Braced, "David L. Parnas");
  e.addField("BookTitle", 5) << ValuePart(jovbib::Quoted, "Proc. ") << ValuePart(jovbib::String, "icse")
                             << ValuePart(jovbib::Quoted, " ") << ValuePart(jovbib::Number, "1984");
  const jovbib::FileEntry* stored = bib.addEntry(e);

  std::cout << stored->type() << " " << stored->key() << "\n";
  for (jovbib::ConstFieldHandle h = stored->firstField(); h; ++h)
    std::cout << "  " << h.name() << " = " << h.value() << "\n";
  return 0;
}
