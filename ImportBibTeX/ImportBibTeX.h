// The BibTeX import module of the host: reads a .bib file and builds the graph
// of its authors (co-authorship), of its publications, or of both, with the
// rendering attributes set and the layout applied.
#ifndef IMPORTBIBTEX_IMPORTBIBTEX_H
#define IMPORTBIBTEX_IMPORTBIBTEX_H

#include <qnd/ImportModule.h>
#include <qnd/Plugin.h>

#include <list>
#include <string>

#include "ForceUtf8.h"

/// The import "BibTeX" (group "File") for files with the extension bib.
class ImportBibTeX : public qnd::ImportModule {
 public:
  /// Takes graph, data set and progress from `context` (all null without one)
  /// and declares the parameters.
  explicit ImportBibTeX(const qnd::PluginContext* context);
  ~ImportBibTeX() override;

  std::string name() const override { return "BibTeX"; }
  std::string group() const override { return "File"; }
  std::string author() const override;
  std::string date() const override { return "09/01/2014"; }
  std::string info() const override { return "Import a new graph from BibTeX(.bib) formatted file"; }
  std::string release() const override { return "1.1"; }
  /// The release of the host framework this plugin was built against.
  std::string quendaRelease() const override;
  std::list<std::string> fileExtensions() const override { return {"bib"}; }

  /// Reads the file named by "file::filename" into the graph, in the mode
  /// "Nodes to import" chooses; false when there is no file to read, when it
  /// cannot be opened, or when the layout fails.
  ///
  /// With "Read as BibTeX does", each syntax error is a warning
  /// "FILE:LINE:COLUMN: MESSAGE" and the reading goes on; the counts of the
  /// reading are then left in the data set for the caller, as unsigned ints:
  /// kEntriesRead (the entries read, repeated keys included), kReadingErrors
  /// (the errors recorded) and kEntriesSkipped (those errors that lost the
  /// entry being read).
  bool importGraph() override;

  static constexpr const char* kReadAsBibTeX = "Read as BibTeX does";
  static constexpr const char* kEntriesRead = "read::entries";
  static constexpr const char* kReadingErrors = "read::errors";
  static constexpr const char* kEntriesSkipped = "read::skipped";
  /// A bool a caller may set (no parameter declares it): true reads the whole
  /// file before building, as with several files, where the authors of one
  /// file are otherwise built as the reading hands the entries over. Both
  /// build the same graph; this is for comparing them.
  static constexpr const char* kReadWhole = "read::whole";

 private:
  // The co-authorship choices: links, identity, the author maximum and pair budget,
  // years, aliases, further files and the spellings; and the
  // counts the import gives back.
  void declareCoauthorParameters();
};

/// Makes the ImportBibTeX objects the host asks for.
class ImportBibTeXFactory : public qnd::FactoryInterface {
 public:
  /// Registers the factory with the host's plugin lister.
  ImportBibTeXFactory();
  /// A new import, owned by the caller.
  qnd::Plugin* createPluginObject(qnd::PluginContext* context) override;
};

#endif
