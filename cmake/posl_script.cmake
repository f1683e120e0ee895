# posl_script(TEMPLATE OUTPUT): a script from TEMPLATE, its @VARIABLES@ replaced, that anyone may
# run.
function(posl_script template output)
  configure_file(${template} ${output} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
endfunction()
