# What scripts/package-windows.sh packs into the installer, written into the build tree so that
# the names and the version have one home: the plug-in's own definition in CMakeLists.txt.
set(corvath_plugin CorvathTransientDesigner)
file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/installer-settings.nsh" CONTENT
"!define PRODUCT \"$<TARGET_PROPERTY:${corvath_plugin},JUCE_PRODUCT_NAME>\"
!define COMPANY \"$<TARGET_PROPERTY:${corvath_plugin},JUCE_COMPANY_NAME>\"
!define WEBSITE \"$<TARGET_PROPERTY:${corvath_plugin},JUCE_COMPANY_WEBSITE>\"
!define VERSION \"${PROJECT_VERSION}\"
!define VST3_BUNDLE \"$<GENEX_EVAL:$<TARGET_PROPERTY:${corvath_plugin}_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>\"
!define CLAP_FILE \"$<TARGET_FILE:${corvath_plugin}_CLAP>\"
!define STANDALONE \"$<TARGET_FILE:${corvath_plugin}_Standalone>\"
!define LICENSE_FILE \"${PROJECT_SOURCE_DIR}/LICENSE\"
!define NOTICES_FILE \"${PROJECT_SOURCE_DIR}/packaging/windows/THIRD-PARTY-NOTICES.txt\"
")
