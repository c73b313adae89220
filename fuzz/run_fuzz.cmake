# Runs one libFuzzer target for SECONDS over a scratch copy of its seeds; fails on a finding.
# The per-input limit finds hangs; it is generous because CI may share a busy machine, where a
# single input that normally takes milliseconds can wait seconds for a core.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
if(EXISTS ${SEEDS})
	file(COPY ${SEEDS}/ DESTINATION ${WORK})
endif()
get_filename_component(dir ${WORK} DIRECTORY)
execute_process(COMMAND ${EXE} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=60
		-print_final_stats=1 -artifact_prefix=${dir}/ ${WORK}
	RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
	message(FATAL_ERROR "fuzz target ${EXE} failed (${rc}); the input is in ${dir}")
endif()
