# Copies the pristine database into the program folder only when none is there yet.
if(NOT EXISTS ${TO})
  get_filename_component(dir ${TO} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${FROM} ${TO}.new)
  file(RENAME ${TO}.new ${TO})
  message(STATUS "Installed a new database at ${TO}")
endif()
