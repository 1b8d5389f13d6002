# The fuzz targets, listed once: each reader of outside input and the libraries it
# drives. fuzz/ builds them for libFuzzer (clang); tests/fuzz replays their regression
# inputs as plain tests in every build.
set(QUENDA_FUZZ_TARGETS
  fuzz_readfile   # a whole .bib file
  fuzz_text       # one field value: its TeX words and text
  fuzz_authors    # a name list
  fuzz_forceutf8  # the plugin's conversion of text to UTF-8
  fuzz_import     # the whole import over the host
  fuzz_pipeline   # import, layout and every export module, as quenda runs them
)
set(QUENDA_FUZZ_LIBRARIES_fuzz_readfile jovbib::jovbibtex)
set(QUENDA_FUZZ_LIBRARIES_fuzz_text jovbib::jovbibtex)
set(QUENDA_FUZZ_LIBRARIES_fuzz_authors jovbib::jovbibtex)
set(QUENDA_FUZZ_LIBRARIES_fuzz_forceutf8 importbibtex_core)
set(QUENDA_FUZZ_LIBRARIES_fuzz_import importbibtex_core qnd::core jovbib::jovbibtex)
# The pipeline loads the import, the layout and the HTML view from the plugin folder.
set(QUENDA_FUZZ_LIBRARIES_fuzz_pipeline quenda_exporters qnd::core jovbib::jovbibtex nlohmann_json::nlohmann_json)
set(QUENDA_FUZZ_PLUGINS_fuzz_pipeline ImportBibTeX FM3Layout ExportHTML)
