# The warnings every target of ours compiles with; the code builds clean with them.
set(MORVEK_WARNING_FLAGS -Wall -Wextra)
add_library(morvek_warnings INTERFACE)
target_compile_options(morvek_warnings INTERFACE ${MORVEK_WARNING_FLAGS})
