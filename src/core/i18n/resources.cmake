# Translation tables are data files a translator edits; they are compiled into the library of texts.
target_sources(kestrova_i18n PRIVATE ${PROJECT_SOURCE_DIR}/assets/i18n.qrc)
