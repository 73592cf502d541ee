# The web page, built with npm (Vite) when QUOR_UI is on, or the small
# fallback page otherwise (sanitizer builds need no npm). Every file is
# Brotli-compressed and embedded into quor_platform_gtk together with the
# program icon, as a generated table (platform/linux/gtk/assets.h).
find_program(QUOR_BROTLI brotli REQUIRED)
set(quor_embed_dir ${CMAKE_BINARY_DIR}/ui-embed)
set(quor_embed_cpp ${quor_embed_dir}/embedded_assets.cpp)
set(quor_icon ${PROJECT_SOURCE_DIR}/resources/icons/quor-dive.png)

if(QUOR_UI)
  find_program(QUOR_NPM npm REQUIRED)
  set(quor_page_dir ${CMAKE_BINARY_DIR}/ui-dist)
  file(GLOB_RECURSE quor_ui_sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/ui/src/* ${PROJECT_SOURCE_DIR}/ui/public/*)
  set(quor_ui_inputs ${quor_ui_sources}
      ${PROJECT_SOURCE_DIR}/ui/index.html ${PROJECT_SOURCE_DIR}/ui/package.json
      ${PROJECT_SOURCE_DIR}/ui/package-lock.json ${PROJECT_SOURCE_DIR}/ui/vite.config.ts
      ${PROJECT_SOURCE_DIR}/ui/tsconfig.json ${PROJECT_SOURCE_DIR}/ui/tsconfig.app.json)
  # The maker's site (the promotions' host, over HTTPS) goes into the page for
  # the about page's links; empty: no site links. The stamp file changes only
  # when the address does, and then rebuilds the page.
  set(quor_site_url "")
  if(NOT "${QUOR_PROMO_HOST}" STREQUAL "")
    set(quor_site_url "https://${QUOR_PROMO_HOST}")
  endif()
  set(quor_site_stamp ${CMAKE_BINARY_DIR}/ui-site-url.txt)
  file(CONFIGURE OUTPUT ${quor_site_stamp} CONTENT "${quor_site_url}\n")
  # Each build folder gets its own output, so parallel builds never share one.
  add_custom_command(
    OUTPUT ${quor_page_dir}/index.html
    COMMAND sh -c "[ -d node_modules ] && [ ! package-lock.json -nt node_modules/.package-lock.json ] || ${QUOR_NPM} ci --no-audit --no-fund --loglevel=error"
    COMMAND ${CMAKE_COMMAND} -E env QUOR_SITE_URL=${quor_site_url}
            ${QUOR_NPM} run --silent build -- --outDir ${quor_page_dir} --emptyOutDir
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/ui
    DEPENDS ${quor_ui_inputs} ${quor_site_stamp}
    COMMENT "Building the web page"
    VERBATIM)
  set(quor_page_deps ${quor_page_dir}/index.html)
else()
  set(quor_page_dir ${PROJECT_SOURCE_DIR}/resources/fallback-page)
  file(GLOB_RECURSE quor_page_deps CONFIGURE_DEPENDS ${quor_page_dir}/*)
endif()

add_custom_command(
  OUTPUT ${quor_embed_cpp}
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${quor_page_dir} -DICON=${quor_icon} -DBROTLI=${QUOR_BROTLI}
          -DOUT=${quor_embed_cpp} -P ${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake
  DEPENDS ${quor_page_deps} ${quor_icon} ${PROJECT_SOURCE_DIR}/cmake/embed_assets.cmake
  COMMENT "Embedding the web page"
  VERBATIM)
target_sources(quor_platform_gtk PRIVATE ${quor_embed_cpp})
