# fire_layers.cmake: the layered libraries and the two checks that keep them layered.
# include() it, then call fire_layers(). One static library per folder; each links only the layers
# below it, and the build fails when one of them reaches upwards:
#   calls     each library is linked whole into an empty program with only the libraries under
#             it, so a call upwards is an undefined reference (even one that the full link would
#             happen to satisfy);
#   includes  after a library compiles, the headers its compiler read (the dependency files the
#             compiler writes beside each object, however the include was spelled: quotes, angle
#             brackets, a relative path or a macro) must lie in its own folder or a folder of a
#             layer under it (fire_includes.cmake).
# The layers are the only list: which libraries may be included is what may be linked.
#
# fire_layers(MODULES folder...        source folders, each one library fire_<folder, / as _, no src_>
#             LAYERS "lib:below..."...  lowest first; each library links the ones named after it
#             FOUNDATION lib...        libraries that call each other (one documented loop): linked
#                                      and checked as one
#             EXCEPTIONS "via>header"...  headers (paths from the source root) that a file may read
#                                      above its layer only by way of the header `via`
#             EXCLUDE regex            sources left out of the libraries (the program's entry)
#             DEPS target)             what every library links (include folders, packages)
# Sets FIRE_LIBS in the caller: the libraries made, in folder order.
set(FIRE_LAYERS_DIR ${CMAKE_CURRENT_LIST_DIR})

# The libraries `lib` may include: itself and every layer under it, followed through the list.
function(fire_layers_below lib out)
	set(seen ${lib})
	set(todo ${lib})
	while(todo)
		list(POP_FRONT todo cur)
		foreach(dep ${below_${cur}})
			if(NOT dep IN_LIST seen)
				list(APPEND seen ${dep})
				list(APPEND todo ${dep})
			endif()
		endforeach()
	endwhile()
	set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(fire_layers)
	cmake_parse_arguments(FL "" "EXCLUDE;DEPS" "MODULES;LAYERS;FOUNDATION;EXCEPTIONS" ${ARGN})
	set(libs)
	foreach(dir ${FL_MODULES})
		file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
		if(FL_EXCLUDE)
			list(FILTER srcs EXCLUDE REGEX "${FL_EXCLUDE}")
		endif()
		if(srcs)
			string(REPLACE "/" "_" lib ${dir})
			string(REGEX REPLACE "^src_" "" lib ${lib})
			add_library(fire_${lib} STATIC ${srcs})
			target_link_libraries(fire_${lib} PUBLIC ${FL_DEPS})
			list(APPEND libs fire_${lib})
		endif()
	endforeach()

	foreach(entry ${FL_LAYERS})
		string(REPLACE ":" ";" parts "${entry}")
		list(GET parts 0 lib)
		list(LENGTH parts n)
		set(below_${lib})
		if(n GREATER 1)
			list(GET parts 1 deps)
			string(REPLACE " " ";" below_${lib} "${deps}")
		endif()
		list(APPEND layer_names ${lib})
		# fire_<lib> links fire_<dep> for each dep that exists (a folder without sources has none).
		if(TARGET fire_${lib})
			foreach(dep ${below_${lib}})
				if(TARGET fire_${dep})
					target_link_libraries(fire_${lib} PUBLIC fire_${dep})
				endif()
			endforeach()
		endif()
	endforeach()

	# Calls: each library linked whole into an empty program with only the libraries under it; the
	# foundation's loop as one.
	foreach(lib ${layer_names})
		list(FIND FL_FOUNDATION fire_${lib} inFoundation)
		if(NOT TARGET fire_${lib} OR (inFoundation GREATER 0))
			continue()
		endif()
		add_executable(fire_linkcheck_${lib} ${FIRE_LAYERS_DIR}/linkcheck_main.c)
		if(inFoundation EQUAL 0)
			set(whole ${FL_FOUNDATION})
			set(below)
		else()
			set(whole fire_${lib})
			get_target_property(below fire_${lib} LINK_LIBRARIES)
		endif()
		set(items -Wl,--whole-archive)
		foreach(w ${whole})
			list(APPEND items $<TARGET_FILE:${w}>)
		endforeach()
		target_link_libraries(fire_linkcheck_${lib} PRIVATE ${items} -Wl,--no-whole-archive ${below} ${FL_DEPS})
		add_dependencies(fire_linkcheck_${lib} ${whole})
	endforeach()

	# Includes: the compiler's dependency files of each library's objects, read once it has built.
	# A failed check leaves no stamp, so the next build checks again.
	set(checkDir ${CMAKE_BINARY_DIR}/layer_checks)
	foreach(lib ${layer_names})
		if(NOT TARGET fire_${lib})
			continue()
		endif()
		fire_layers_below(${lib} allowed)
		string(REPLACE ";" "," allowed "${allowed}")
		string(REPLACE ";" "," exceptions "${FL_EXCEPTIONS}")
		# The rule heads the object list, so a changed rule checks the library again.
		file(GENERATE OUTPUT ${checkDir}/fire_${lib}.objects
			CONTENT "# ${allowed} ${exceptions}\n$<JOIN:$<TARGET_OBJECTS:fire_${lib}>,\n>\n")
		add_custom_command(OUTPUT ${checkDir}/fire_${lib}.checked
			COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBUILD_DIR=${CMAKE_BINARY_DIR}
				-DLIB=${lib} -DALLOWED=${allowed} -DEXCEPTIONS=${exceptions}
				-DOBJECTS=${checkDir}/fire_${lib}.objects -DSTAMP=${checkDir}/fire_${lib}.checked
				-P ${FIRE_LAYERS_DIR}/fire_includes.cmake
			DEPENDS fire_${lib} ${FIRE_LAYERS_DIR}/fire_includes.cmake ${checkDir}/fire_${lib}.objects
			COMMENT "Checking the headers fire_${lib} includes" VERBATIM)
		add_custom_target(fire_includes_${lib} ALL DEPENDS ${checkDir}/fire_${lib}.checked)
		list(APPEND checks fire_includes_${lib})
	endforeach()
	add_custom_target(fire_layer_check DEPENDS ${checks})
	set(FIRE_LIBS ${libs} PARENT_SCOPE)
endfunction()
