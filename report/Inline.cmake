# Makes the report's page one C++ array: the template with its style sheet, the libraries
# and the script put in place, so that quarn-run needs no file of its own at run time.
# cmake -DTEMPLATE= -DCSS= -DSCRIPT= -DLIBRARIES="a.js;b.js" -DOUTPUT= -P Inline.cmake
file(READ ${TEMPLATE} page)
file(READ ${CSS} css)
file(READ ${SCRIPT} script)
set(libraries "")
foreach(library ${LIBRARIES})
  file(READ ${library} code)
  string(APPEND libraries "${code}\n")
endforeach()
# Inlined code must not end its own element early.
foreach(part css script libraries)
  string(FIND "${${part}}" "</s" found)
  if(NOT found EQUAL -1)
    string(TOLOWER "${${part}}" lowered)
    string(FIND "${lowered}" "</style" style)
    string(FIND "${lowered}" "</script" scripts)
    if(NOT style EQUAL -1 OR NOT scripts EQUAL -1)
      message(FATAL_ERROR "the report's ${part} holds a closing tag of its own element")
    endif()
  endif()
endforeach()
string(REPLACE "/*@quarn:css@*/" "${css}" page "${page}")
string(REPLACE "/*@quarn:library@*/" "${libraries}" page "${page}")
string(REPLACE "/*@quarn:script@*/" "${script}" page "${page}")

# As bytes, which no text in the page can upset as a string literal could.
string(HEX "${page}" hex)
string(LENGTH "${page}" size)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUTPUT}.new
  "// Generated from report/ by Inline.cmake: the report's page, styles and scripts inlined.\n"
  "#include \"ReportPage.h\"\n\n"
  "namespace qrun {\n\nnamespace {\nconst unsigned char page[] = {\n${bytes}0};\n}\n\n"
  "std::string_view reportPage() {\n"
  "  return std::string_view(reinterpret_cast<const char *>(page), ${size});\n}\n\n"
  "} // namespace qrun\n")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
