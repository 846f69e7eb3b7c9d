# shell_generate_asset_table(<dir> <url> <host> <out_var>): generates the asset
# table source for a service URL into <dir> and returns its path.
function(shell_generate_asset_table dir url host out_var)
  set(${out_var} "" PARENT_SCOPE)
endfunction()
