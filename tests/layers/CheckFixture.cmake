# Runs the layering check on the fixture tree with one declaration per case and compares its verdict and its
# fault lines with what the case expects.
#   cmake -DCHECK=CheckGuiLayers.cmake -DFIXTURE=fixture -P CheckFixture.cmake
# The fixture: low/Low.h includes nothing; mid/Mid.h includes low; top/Top.cpp includes low and mid (and <vector>);
# stray/Stray.cpp includes "../low/Low.h".

cmake_minimum_required(VERSION 3.16)

set(failures 0)
# check_case(<name> <layers> <exit: 0 or 1> <regex>...): every regex must match the output.
function(check_case name layers expected_exit)
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} "-DLAYERS=${layers}" -P ${CHECK}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    set(text "${out}${err}")
    set(ok TRUE)
    if(expected_exit EQUAL 0 AND NOT rc EQUAL 0)
        set(ok FALSE)
    elseif(NOT expected_exit EQUAL 0 AND rc EQUAL 0)
        set(ok FALSE)
    endif()
    foreach(pattern ${ARGN})
        if(NOT text MATCHES "${pattern}")
            message("case '${name}': no line matches '${pattern}'")
            set(ok FALSE)
        endif()
    endforeach()
    if(NOT ok)
        message("case '${name}' failed (exit ${rc}, expected ${expected_exit}):\n${text}")
        math(EXPR n "${failures} + 1")
        set(failures ${n} PARENT_SCOPE)
    endif()
endfunction()

# Layers are given as "folder:use,use" entries separated by '|', as the build passes them.
check_case("kept layers pass" "low:|mid:low|top:mid,low" 0 "layers kept: 3 folders")
check_case("include of a folder not used" "low:|mid:|top:mid,low" 1
           "LAYER FAULT mid/Mid.h: includes 'low/Low.h', but mid does not use low")
check_case("only a direct use counts" "low:|mid:low|top:mid" 1
           "LAYER FAULT top/Top.cpp: includes 'low/Low.h', but top does not use low")
check_case("linked but never included" "low:|mid:low|top:mid,low,stray|stray:" 1
           "LAYER FAULT top: links stray but includes nothing from it")
check_case("circle of uses" "low:mid|mid:low|top:mid,low" 1 "circle of layers: low -> mid -> low"
           "LAYER FAULT low: links mid but includes nothing from it")
check_case("include of an undeclared folder" "mid:|top:mid" 1
           "LAYER FAULT mid/Mid.h: includes 'low/Low.h' from 'low', which is not a declared layer")
check_case("use of an undeclared folder" "low:|mid:low,ghost|top:mid,low" 1
           "LAYER FAULT mid: uses 'ghost', which is not a declared layer")
check_case("declared folder missing" "low:|ghost:low" 1 "LAYER FAULT ghost: declared as a layer but there is no such folder")
check_case("climbing out" "low:|stray:" 1 "LAYER FAULT stray/Stray.cpp: includes '../low/Low.h', climbing out")

if(failures GREATER 0)
    message(FATAL_ERROR "${failures} case(s) of the layering check failed")
endif()
message("every case of the layering check behaved")
