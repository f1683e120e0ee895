# posl_script(TEMPLATE OUTPUT): a script from TEMPLATE, its @VARIABLES@ replaced, that anyone may
# run. Each is listed in the global property posl_scripts, where the shell linter finds it as it
# runs, its values filled in.
function(posl_script template output)
  configure_file(${template} ${output} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  set_property(GLOBAL APPEND PROPERTY posl_scripts ${output})
endfunction()
