" The work behind :Vizuzi and :VizuziDiff. muro-host reads the lines,
" converts and prints them; this file hands it the range's lines in the
" file's encoding, puts its answer into the buffer and shows what it said.

" A pick-list that is open: the rules' numbers, item by item, and what to
" do with the chosen one.
let s:pending = {}

" A line that muro-host converts: a digit or a minus sign after spaces.
let s:numeric = '^ *[0-9-]'

function! vizuzi#convert(line1, line2, arg) abort
  call s:with_rule(a:line1, a:line2, a:arg, function('s:convert', [bufnr('%'), a:line1, a:line2]))
endfunction

function! vizuzi#diff(line1, line2, arg) abort
  call s:with_rule(a:line1, a:line2, a:arg, function('s:diff', [bufnr('%'), a:line1, a:line2]))
endfunction

" The pick-list's answer: the 1-based index of the chosen item, or 0 or -1
" when it was left without a choice.
function! vizuzi#picked(index) abort
  let pending = s:pending
  let s:pending = {}
  if empty(pending)
    return
  endif
  if a:index < 1 || a:index > len(pending.numbers)
    echomsg 'Vizuzi: no rule chosen'
    return
  endif
  let Done = pending.done
  call Done(pending.numbers[a:index - 1])
endfunction

" Calls Done with the rule number given, or with the one picked from the
" list when none is.
function! s:with_rule(line1, line2, arg, Done) abort
  if a:arg ==# ''
    call s:pick(a:line1, a:line2, a:Done)
  elseif a:arg =~# '^\d\+$' && str2nr(a:arg) >= 1
    call a:Done(str2nr(a:arg))
  else
    call s:error('Vizuzi: give a rule number from 1, or none to pick from the list, not "' . a:arg . '"')
  endif
endfunction

function! s:convert(buf, line1, line2, rule) abort
  if !s:same_buffer(a:buf)
    return
  endif
  let r = s:pass(a:line1, a:line2, ['--pick', string(a:rule), '--summary'])
  if empty(r)
    return
  endif
  " Status 3: the lines before the fault are converted, and they are kept.
  if r.status == 0 || r.status == 3
    let old = getline(a:line1, a:line2)
    if len(r.lines) != len(old)
      call s:error(printf('Vizuzi: muro-host gave back %d lines for %d; the buffer is left as it was',
            \ len(r.lines), len(old)))
      return
    endif
    call s:replace(a:line1, old, r.lines)
  endif
  call s:report(r)
endfunction

function! s:diff(buf, line1, line2, rule) abort
  if !s:same_buffer(a:buf)
    return
  endif
  let r = s:pass(a:line1, a:line2, ['--pick', string(a:rule), '--diff', '--summary'])
  if empty(r)
    return
  endif
  if (r.status == 0 || r.status == 3) && !empty(r.lines)
    let name = bufname(a:buf) ==# '' ? '[No Name]' : fnamemodify(bufname(a:buf), ':~:.')
    let lines = s:relabel(r.lines, name, a:line1 - 1)
    new
    setlocal buftype=nofile bufhidden=wipe noswapfile
    call setline(1, lines)
    setlocal nomodified nomodifiable filetype=diff
  elseif r.status == 0 && empty(r.err)
    echomsg printf('Vizuzi: rule %d changes nothing in lines %d to %d', a:rule, a:line1, a:line2)
  endif
  call s:report(r)
endfunction

" Shows the rules with their previews and calls Done with the chosen one's
" number: at once with inputlist(), later with Vim's popup menu or
" Neovim's vim.ui.select.
function! s:pick(line1, line2, Done) abort
  let args = ['--list']
  let sample = s:sample_line(a:line1, a:line2)
  if sample > 0
    let args += ['--sample', s:to_utf8(getline(sample))]
  endif
  let cmd = s:host_command(args)
  if empty(cmd)
    return
  endif
  let r = s:run(cmd, [])
  if r.status != 0
    call s:report(r)
    return
  endif
  let rules = map(copy(r.out), 's:parse_rule(s:from_utf8(v:val))')
  if empty(rules)
    call s:error('Vizuzi: the rule file holds no rules')
    return
  endif
  let width = max(map(copy(rules), 'strdisplaywidth(v:val.label)'))
  let items = map(copy(rules), 'printf("%2d  %s%s  %s", v:val.number, v:val.label,'
        \ . ' repeat(" ", width - strdisplaywidth(v:val.label)), v:val.preview)')
  let title = sample > 0 ? printf('Vizuzi rule (preview: line %d)', sample) : 'Vizuzi rule'
  let s:pending = {'numbers': map(copy(rules), 'v:val.number'), 'done': a:Done}
  if has('nvim')
    call luaeval('require("vizuzi").select(_A[1], _A[2])', [items, title])
  elseif exists('*popup_menu')
    call popup_menu(items, {'title': ' ' . title . ' ',
          \ 'callback': {id, result -> vizuzi#picked(result)}})
  else
    call vizuzi#picked(inputlist([title . ':'] + items))
  endif
endfunction

" The line that the previews are made on: the cursor's line when it is
" numeric and in the range, else the range's first numeric line; 0 for
" none. muro-host takes a sample of at most 2047 bytes.
function! s:sample_line(line1, line2) abort
  let lnum = line('.')
  if lnum < a:line1 || lnum > a:line2 || getline(lnum) !~# s:numeric
    let i = match(getline(a:line1, a:line2), s:numeric)
    let lnum = i < 0 ? 0 : a:line1 + i
  endif
  return lnum > 0 && strlen(getline(lnum)) <= 2047 && getline(lnum) !~# "\n" ? lnum : 0
endfunction

" One line of `muro-host --list`: N, label, operation, format and, with a
" sample, the rule's result on it, or, when the rule's run failed, an empty
" result and a sixth field that says how ("failed: ..."), shown instead; a
" tab in a field is \t, a backslash \\.
function! s:parse_rule(line) abort
  let f = map(split(a:line, "\t", 1), 's:unescape(v:val)')
  let preview = len(f) > 5 ? f[5] : len(f) > 4 ? f[4] : trim(get(f, 2, '') . '  ' . get(f, 3, ''))
  return {'number': str2nr(f[0]), 'label': get(f, 1, ''), 'preview': preview}
endfunction

function! s:unescape(field) abort
  return substitute(a:field, '\\\(.\)', '\=submatch(1) ==# "t" ? "\t" : submatch(1)', 'g')
endfunction

" Runs muro-host in filter mode on the lines line1 to line2, sent in the
" file's encoding. Gives {status, lines, err} with the lines and messages in
" Vim's encoding, or {} after saying why it did not run.
function! s:pass(line1, line2, args) abort
  let fenc = empty(&l:fileencoding) ? &encoding : &l:fileencoding
  let enc = s:canonical(fenc)
  if enc ==# ''
    call s:error('Vizuzi: muro-host reads UTF-8 or Shift-JIS, not ' . fenc
          \ . ': set ''fileencoding'' to utf-8 or cp932')
    return {}
  endif
  let cmd = s:host_command(a:args + ['--encoding', enc ==# 'cp932' ? 'shift-jis' : 'utf-8', '-'])
  if empty(cmd)
    return {}
  endif
  let lines = getline(a:line1, a:line2)
  let text = s:recode(lines, &encoding, enc)
  let bad = s:unsendable(lines, text, enc)
  if bad >= 0
    call s:error(printf('Vizuzi: line %d holds a character that %s cannot hold; the buffer is left as it was',
          \ a:line1 + bad, enc))
    return {}
  endif
  let r = s:run(cmd, text)
  let r.lines = s:recode(r.out, enc, &encoding)
  call map(r.err, 's:from_utf8(v:val)')
  return r
endfunction

" Runs the command (a list: program and arguments) with the lines as its
" standard input. Gives {status, out, err}: its exit status and the lines of
" its standard output and of its standard error, read apart.
function! s:run(cmd, input) abort
  if has('nvim')
    return luaeval('require("vizuzi").run(_A[1], _A[2])', [a:cmd, a:input])
  endif
  let [in, out, err] = [tempname(), tempname(), tempname()]
  " The command line is for sh, every word quoted, whatever shell the user has.
  let saved = [&shell, &shellcmdflag, &shellredir, &shellquote, &shellxquote, &shellxescape]
  try
    set shell=/bin/sh shellcmdflag=-c shellredir=>%s\ 2>&1 shellquote= shellxquote= shellxescape=
    call writefile(empty(a:input) ? [] : a:input + [''], in, 'b')
    call system(join(map(copy(a:cmd), 'shellescape(v:val)'))
          \ . ' <' . shellescape(in) . ' >' . shellescape(out) . ' 2>' . shellescape(err))
    return {'status': v:shell_error, 'out': s:read_lines(out), 'err': s:read_lines(err)}
  finally
    let [&shell, &shellcmdflag, &shellredir, &shellquote, &shellxquote, &shellxescape] = saved
    call delete(in)
    call delete(out)
    call delete(err)
  endtry
endfunction

function! s:read_lines(file) abort
  let lines = filereadable(a:file) ? readfile(a:file, 'b') : []
  return !empty(lines) && lines[-1] ==# '' ? lines[:-2] : lines
endfunction

" muro-host with the options that every call shares, then args; [] after
" saying why it cannot run.
function! s:host_command(args) abort
  let program = get(g:, 'vizuzi_muro_host', 'muro-host')
  if !executable(program)
    call s:error('Vizuzi: cannot run ' . program
          \ . ': install muro-host on PATH or set g:vizuzi_muro_host to its path')
    return []
  endif
  let rules = get(g:, 'vizuzi_rules', '')
  return [exepath(program)] + (empty(rules) ? [] : ['--rules', fnamemodify(rules, ':p')]) + a:args
endfunction

" Writes the lines that differ, in one setline() call, so that one undo
" step takes the whole conversion back and the cursor stays where it is.
function! s:replace(first, old, new) abort
  let n = len(a:new)
  let i = 0
  while i < n && a:old[i] ==# a:new[i]
    let i += 1
  endwhile
  if i == n
    return
  endif
  let j = n - 1
  while a:old[j] ==# a:new[j]
    let j -= 1
  endwhile
  call setline(a:first + i, a:new[i : j])
endfunction

" muro-host's diff names the text "-" and counts from the range's first
" line; this names the buffer and counts from the buffer's first line.
function! s:relabel(lines, name, offset) abort
  let lines = copy(a:lines)
  for i in range(len(lines))
    if i < 2 && lines[i] =~# '^\(---\|+++\) -$'
      let lines[i] = lines[i][0:3] . a:name
    elseif lines[i] =~# '^@@ '
      let lines[i] = substitute(lines[i], '^@@ -\(\d\+\)\(,\d\+\)\= +\(\d\+\)\(,\d\+\)\= @@',
            \ '\="@@ -" . (submatch(1) + a:offset) . submatch(2)'
            \ . ' . " +" . (submatch(3) + a:offset) . submatch(4) . " @@"', '')
    endif
  endfor
  return lines
endfunction

" What muro-host said: its end-of-run line after a run that ended well, the
" fault or its error message otherwise.
function! s:report(r) abort
  " vizuzi ends its fault lines with CR LF.
  call map(a:r.err, 'substitute(v:val, "\r$", "", "")')
  if a:r.status == 0
    if !empty(a:r.err)
      echomsg a:r.err[-1]
    endif
    return
  endif
  let fault = filter(copy(a:r.err), 'v:val =~# "^Floating point error"')
  let said = filter(copy(a:r.err), 'v:val !~# "^\\s*$"')
  call s:error(!empty(fault) ? fault[0] : !empty(said) ? said[0]
        \ : printf('Vizuzi: muro-host ended with status %d', a:r.status))
endfunction

function! s:error(message) abort
  echohl ErrorMsg
  echomsg a:message
  echohl None
  let v:errmsg = a:message
endfunction

function! s:same_buffer(buf) abort
  if bufnr('%') == a:buf
    return 1
  endif
  call s:error('Vizuzi: the rule was picked for buffer ' . a:buf . '; run the command again there')
  return 0
endfunction

" 'cp932' or 'utf-8' for the names of the two encodings muro-host reads, ''
" for any other.
function! s:canonical(name) abort
  let name = tolower(a:name)
  return name =~# '^\(cp932\|sjis\|shift[-_]jis\|ms932\|windows-31j\)$' ? 'cp932'
        \ : name =~# '^utf-\=8$' ? 'utf-8' : ''
endfunction

function! s:recode(lines, from, to) abort
  if s:canonical(a:from) ==# s:canonical(a:to) && s:canonical(a:to) !=# ''
    return a:lines
  endif
  " One iconv() for the whole text: each call opens a converter. A NUL in a
  " line is a "\n" in Vim's text; such lines are converted one by one.
  if !empty(a:lines) && match(a:lines, "\n") < 0
    return split(iconv(join(a:lines, "\n"), a:from, a:to), "\n", 1)
  endif
  return map(copy(a:lines), 'iconv(v:val, a:from, a:to)')
endfunction

" The index of the first line that did not survive the conversion to enc
" (iconv() puts '?' for a character it cannot convert), or -1.
function! s:unsendable(lines, sent, enc) abort
  if a:lines is a:sent || s:recode(a:sent, a:enc, &encoding) ==# a:lines
    return -1
  endif
  for i in range(len(a:lines))
    if iconv(iconv(a:lines[i], &encoding, a:enc), a:enc, &encoding) !=# a:lines[i]
      return i
    endif
  endfor
  return -1
endfunction

function! s:from_utf8(text) abort
  return s:canonical(&encoding) ==# 'utf-8' ? a:text : iconv(a:text, 'utf-8', &encoding)
endfunction

function! s:to_utf8(text) abort
  return s:canonical(&encoding) ==# 'utf-8' ? a:text : iconv(a:text, &encoding, 'utf-8')
endfunction
