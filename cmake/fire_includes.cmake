# fire_includes.cmake: fails the build when a library's compiler read a header of a layer above it.
# Run by the build (fire_layers.cmake) after the library compiles:
#   cmake -DSOURCE_DIR=<tree> -DBUILD_DIR=<build> -DLIB=gfx -DALLOWED=gfx,settings,...
#         -DEXCEPTIONS=via>header,... -DOBJECTS=<list of object files> -DSTAMP=<file> -P fire_includes.cmake
# Each object's dependency file (<object>.d, written by the compiler's -MD) lists every file the
# compiler opened, whatever the spelling of the include that opened it. A header under src/ or app/
# belongs to the library of its folder (src/platform/d3d9/x.h: platform_d3d9; app/x.h: app); it must
# be one of ALLOWED, or be excused: `via>header` lets a file read `header` when it also reads `via`.
# Paths in a dependency file are absolute or relative to the build folder (ccache writes them
# relative). Writes STAMP when every object passes.
cmake_policy(VERSION 3.25)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" exceptions "${EXCEPTIONS}")
file(STRINGS "${OBJECTS}" objects REGEX "^[^#]")

# The library of a path from the source root, or "" outside src/ and app/ (system headers, tests).
function(fire_library_of rel out)
	set(lib "")
	if(rel MATCHES "^src/(.+)/[^/]+$")
		string(REPLACE "/" "_" lib "${CMAKE_MATCH_1}")
	elseif(rel MATCHES "^src/[^/]+$")
		set(lib "(src)")
	elseif(rel MATCHES "^app/")
		set(lib app)
	endif()
	set(${out} "${lib}" PARENT_SCOPE)
endfunction()

set(errors "")
foreach(object ${objects})
	if(NOT IS_ABSOLUTE "${object}")
		set(object "${BUILD_DIR}/${object}")
	endif()
	if(NOT EXISTS "${object}.d")
		string(APPEND errors "  ${object}: no dependency file ${object}.d (the compiler's -MD output)\n")
		continue()
	endif()
	file(READ "${object}.d" text)
	# "object: source header header \<newline> header ...": the rule's target first, then the files.
	string(REGEX REPLACE "^[^:]*:" "" text "${text}")
	string(REGEX MATCHALL "[^ \t\r\n\\\\]+" paths "${text}")
	set(rels)
	foreach(path ${paths})
		if(IS_ABSOLUTE "${path}")
			string(FIND "${path}" "${SOURCE_DIR}/" at)
			if(NOT at EQUAL 0)
				continue() # system and package headers
			endif()
		endif()
		get_filename_component(full "${path}" ABSOLUTE BASE_DIR "${BUILD_DIR}")
		file(RELATIVE_PATH rel "${SOURCE_DIR}" "${full}")
		list(APPEND rels "${rel}")
	endforeach()
	list(GET rels 0 source)
	foreach(rel ${rels})
		fire_library_of("${rel}" lib)
		if(lib STREQUAL "" OR lib IN_LIST allowed)
			continue()
		endif()
		set(excused FALSE)
		foreach(e ${exceptions})
			string(REPLACE ">" ";" pair "${e}")
			list(GET pair 0 via)
			list(GET pair 1 header)
			if(header STREQUAL rel AND via IN_LIST rels)
				set(excused TRUE)
			endif()
		endforeach()
		if(NOT excused)
			string(APPEND errors "  ${source} reads ${rel} (a header of ${lib})\n")
		endif()
	endforeach()
endforeach()
if(errors)
	string(REPLACE "," " " allowedText "${ALLOWED}")
	message(FATAL_ERROR "Layer check: fire_${LIB} includes a higher layer; it may include only "
		"${allowedText}:\n${errors}")
endif()
file(TOUCH "${STAMP}")
