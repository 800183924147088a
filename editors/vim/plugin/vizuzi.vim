" Vizuzi: convert the numbers of a range of lines through a rule, with
" muro-host doing the work. See :help vizuzi.
if exists('g:loaded_vizuzi')
  finish
endif
let g:loaded_vizuzi = 1

" The muro-host to run (a name on PATH or a path). g:vizuzi_rules, when set,
" names the rule file to use instead of muro-host's own choice.
if !exists('g:vizuzi_muro_host')
  let g:vizuzi_muro_host = 'muro-host'
endif

" -bar so that a script or a mapping can go on after the command:
" :Vizuzi 1 | write
command! -range=% -nargs=? -bar Vizuzi call vizuzi#convert(<line1>, <line2>, <q-args>)
command! -range=% -nargs=? -bar VizuziDiff call vizuzi#diff(<line1>, <line2>, <q-args>)
