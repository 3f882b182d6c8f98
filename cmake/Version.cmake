# The program's version: the footer of every map text file, the About tab and the package all take
# it from here, through project(... VERSION ...).
set(QUILLORY_VERSION 1.1.0)
