# The installed layout (cmake --install BUILD --prefix P):
#   P/bin/nuvrel-desktop-app and P/bin/nuvrel-mcp beside it, where the
#     desktop program looks for the MCP server;
#   P/lib/nuvrel/ the ONNX Runtime and PDFium libraries, which both programs
#     load from there through their own path (no variable, no ld.so.conf);
#   P/share/applications/com.marlowick.nuvrel.desktop and the icon in the
#     hicolor theme, so the program appears in the desktop's menu.
set(NUVREL_PRIVATE_LIB_DIR "lib/nuvrel")

install(TARGETS nuvrel_mcp RUNTIME DESTINATION bin)
install(FILES "${NUVREL_SPIKE_DIR}/onnxruntime/libonnxruntime.so.1" "${NUVREL_SPIKE_DIR}/pdfium/bin/libpdfium.so"
        DESTINATION "${NUVREL_PRIVATE_LIB_DIR}")

if(TARGET nuvrel_desktop_app)
  install(TARGETS nuvrel_desktop_app RUNTIME DESTINATION bin)
  # The entry names the program by its installed path: the prefix need not be
  # on the user's PATH.
  set(desktop_entry_template "${CMAKE_SOURCE_DIR}/desktop/linux/com.marlowick.nuvrel.desktop.in")
  install(CODE "
    set(NUVREL_DESKTOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/bin/nuvrel-desktop-app\")
    configure_file(\"${desktop_entry_template}\"
                   \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/com.marlowick.nuvrel.desktop\" @ONLY)
    message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/com.marlowick.nuvrel.desktop\")
  ")
  foreach(size 32 128 256)
    install(FILES "${CMAKE_SOURCE_DIR}/desktop/linux/icons/${size}x${size}.png"
            DESTINATION "share/icons/hicolor/${size}x${size}/apps" RENAME com.marlowick.nuvrel.png)
  endforeach()
endif()

# Installs into a temporary prefix and runs the installed programs from there.
add_test(NAME installed_layout
         COMMAND /usr/bin/python3 "${CMAKE_SOURCE_DIR}/desktop/linux/tests/installed_layout_test.py"
                 "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
set_tests_properties(installed_layout PROPERTIES LABELS desktop TIMEOUT 300)

# The desktop program in its real window under a virtual display, driven by
# WebKitWebDriver through the window tests' client: the installed program,
# and the main road from a first start to saved copies.
set(nuvrel_window_client "${CMAKE_SOURCE_DIR}/desktop/shell/tests/window/webdriver.mjs")
find_program(NUVREL_XVFB_RUN xvfb-run)
find_program(NUVREL_NODE node)
# The main road needs the page's views; a tree whose review view is still the
# frame's placeholder has no road to walk.
file(READ "${CMAKE_SOURCE_DIR}/desktop/ui/src/views/ReviewView.jsx" nuvrel_review_view)
set(nuvrel_window_tests installed_app)
if(NOT nuvrel_review_view MATCHES "Placeholder")
  list(APPEND nuvrel_window_tests main_road)
endif()
if(TARGET nuvrel_desktop_app AND EXISTS "${nuvrel_window_client}" AND NUVREL_XVFB_RUN AND NUVREL_NODE)
  foreach(name ${nuvrel_window_tests})
    add_test(NAME desktop_${name}
             COMMAND "${NUVREL_XVFB_RUN}" -a -s "-screen 0 1600x1000x24"
                     "${NUVREL_NODE}" --test "${CMAKE_SOURCE_DIR}/desktop/linux/tests/window/${name}.test.mjs")
    set_tests_properties(desktop_${name} PROPERTIES
      LABELS desktop
      TIMEOUT 600
      ENVIRONMENT "NUVREL_DESKTOP_APP=$<TARGET_FILE:nuvrel_desktop_app>;NUVREL_BUILD_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
endif()
