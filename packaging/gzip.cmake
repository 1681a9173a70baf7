# cmake -DIN=file -DOUT=file.gz -P gzip.cmake: compresses IN as Debian
# packages want it (best compression, no name or time stamp inside, so the
# same input always gives the same bytes).
execute_process(COMMAND gzip -9 -n -c ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "gzip ${IN} failed: ${status}")
endif()
