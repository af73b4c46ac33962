# Translation tables are data files a translator edits; they are compiled into the core library.
target_sources(kestrova_core PRIVATE ${PROJECT_SOURCE_DIR}/assets/i18n.qrc)
