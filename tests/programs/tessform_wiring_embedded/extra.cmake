# The viewer program wired together as tessform_wiring wires it, but started as a
# document server (embedded): its tool belt has Close, Back and Forward.  A process of
# its own, since the tool belt is made once per process; what is in front is read off
# the X server's screen.
include(${CMAKE_CURRENT_LIST_DIR}/../tessform_wiring/extra.cmake)
