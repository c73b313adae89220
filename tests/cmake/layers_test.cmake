# layers_test.cmake: the build's layer checks fail on a planted tree that reaches upwards.
# Run by CTest: cmake -DFIRE_SOURCE_DIR=<tree> -DWORK=<folder> -DGENERATOR=<generator> -DCXX=<c++>
#                    -DCC=<cc> -P layers_test.cmake
# The planted tree has two layers made by the project's own cmake/fire_layers.cmake, gfx under
# objects. A gfx source is written again for each case and the same build folder rebuilt: clean, it
# builds; an include of the objects header (quoted, in angle brackets, by a relative path, through a
# macro) fails the include check, naming the source and the header; a call into objects with no
# include fails the link check. The last case is clean again: a failed check left nothing behind.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
set(tree "${WORK}/tree")
set(build "${WORK}/build")
file(WRITE "${tree}/CMakeLists.txt" "cmake_minimum_required(VERSION 3.25)
project(plant C CXX)
add_library(plant_deps INTERFACE)
target_include_directories(plant_deps INTERFACE \${CMAKE_SOURCE_DIR}/src \${CMAKE_SOURCE_DIR})
include(${FIRE_SOURCE_DIR}/cmake/fire_layers.cmake)
fire_layers(MODULES src/gfx src/objects LAYERS \"gfx\" \"objects:gfx\" DEPS plant_deps)
add_executable(plant src/main.cpp)
target_link_libraries(plant PRIVATE fire_objects)
add_dependencies(plant fire_layer_check)
")
file(WRITE "${tree}/src/main.cpp" "#include \"objects/o_plant.h\"\nint main() { return O_Plant() == 2 ? 0 : 1; }\n")
file(WRITE "${tree}/src/gfx/g_plant.h" "int G_Plant();\n")
file(WRITE "${tree}/src/objects/o_plant.h" "int O_Plant();\n")
file(WRITE "${tree}/src/objects/o_plant.cpp"
	"#include \"objects/o_plant.h\"\n#include \"gfx/g_plant.h\"\nint O_Plant() { return G_Plant() + 1; }\n")

execute_process(COMMAND ${CMAKE_COMMAND} -S "${tree}" -B "${build}" -G "${GENERATOR}"
	-DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC}
	RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "the planted tree did not configure:\n${out}")
endif()

# name | the lines planted at the top of gfx/g_plant.cpp, % for ; | what the build must say ("" builds)
set(cases
	"clean||"
	"quoted|#include \"objects/o_plant.h\"|src/gfx/g_plant.cpp reads src/objects/o_plant.h"
	"angle brackets|#include <objects/o_plant.h>|src/gfx/g_plant.cpp reads src/objects/o_plant.h"
	"relative path|#include \"../objects/o_plant.h\"|src/gfx/g_plant.cpp reads src/objects/o_plant.h"
	"macro|#define PLANT_HEADER <objects/o_plant.h>\n#include PLANT_HEADER|src/gfx/g_plant.cpp reads src/objects/o_plant.h"
	"call|int O_Plant()%\nint G_Call() { return O_Plant()% }|undefined reference to `O_Plant()'"
	"clean again||")
set(passed 0)
set(failed 0)
foreach(c IN LISTS cases)
	string(REPLACE "|" ";" parts "${c}")
	list(GET parts 0 name)
	list(GET parts 1 planted)
	list(GET parts 2 expected)
	string(REPLACE "%" ";" planted "${planted}")
	file(WRITE "${tree}/src/gfx/g_plant.cpp" "${planted}\n#include \"gfx/g_plant.h\"\nint G_Plant() { return 1; }\n")
	execute_process(COMMAND ${CMAKE_COMMAND} --build "${build}" -j2
		RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
	if(expected STREQUAL "")
		set(ok FALSE)
		if(rc EQUAL 0)
			set(ok TRUE)
		endif()
	else()
		string(FIND "${out}" "${expected}" at)
		set(ok FALSE)
		if(NOT rc EQUAL 0 AND at GREATER -1)
			set(ok TRUE)
		endif()
		# An upward call is the link check's: the include check has nothing to say about it.
		if(name STREQUAL "call" AND out MATCHES "Layer check")
			set(ok FALSE)
		endif()
	endif()
	if(ok)
		math(EXPR passed "${passed} + 1")
		message("ok: ${name}")
	else()
		math(EXPR failed "${failed} + 1")
		message("FAILED: ${name} (exit ${rc}, expected \"${expected}\"):\n${out}")
	endif()
endforeach()
message("${passed} passed, ${failed} failed")
if(failed GREATER 0)
	message(FATAL_ERROR "the layer checks did not catch every planted case")
endif()
