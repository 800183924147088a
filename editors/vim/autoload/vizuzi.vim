" The work behind :Vizuzi and :VizuziDiff. muro-host reads the lines,
" converts and prints them; this file hands it the range's lines in the
" file's encoding, puts its answer into the buffer and shows what it said.

" A pick-list that is open: the rules' numbers, item by item, and what to
" do with the chosen one.
let s:pending = {}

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
  " muro-host names the lines it speaks of as the buffer's.
  let r = s:pass(a:line1, a:line2, ['--pick', string(a:rule), '--summary',
        \ '--line-offset', string(a:line1 - 1)])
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
  " After a fault the cursor goes to the line it arose on.
  let faulted = r.status == 3 ? str2nr(matchstr(get(s:fault_lines(r.err), -1, ''), ': fault on line \zs\d\+')) : 0
  if faulted >= a:line1 && faulted <= a:line2
    call cursor(faulted, 1)
  endif
endfunction

function! s:diff(buf, line1, line2, rule) abort
  if !s:same_buffer(a:buf)
    return
  endif
  " muro-host names the diff after the buffer and counts from its first line.
  let name = bufname(a:buf) ==# '' ? '[No Name]' : fnamemodify(bufname(a:buf), ':~:.')
  let r = s:pass(a:line1, a:line2, ['--pick', string(a:rule), '--diff', '--summary',
        \ '--label', name, '--line-offset', string(a:line1 - 1)])
  if empty(r)
    return
  endif
  if (r.status == 0 || r.status == 3) && !empty(r.lines)
    new
    setlocal buftype=nofile bufhidden=wipe noswapfile
    call setline(1, r.lines)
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
  " muro-host previews the line its own pick-list would: it gets the lines
  " that the run would convert, and the cursor when it is among them.
  let args = ['--list', '--sample-from', '-']
  if line('.') >= a:line1 && line('.') <= a:line2
    let args += ['--cursor', string(line('.') - a:line1 + 1)]
  endif
  let text = s:text(a:line1, a:line2)
  " Told the encoding the run is told, the previews come from the rules as
  " the run will have them.
  let r = empty(text) ? {} : s:host(args + ['--encoding', text.enc ==# 'cp932' ? 'shift-jis' : 'utf-8'], text.lines)
  if empty(r)
    return
  endif
  if r.status != 0
    call s:report(r)
    return
  endif
  let sample = 0
  if get(r.out, 0, '') =~# '^sample\t\d\+$'
    let line = str2nr(matchstr(remove(r.out, 0), '\d\+$'))
    let sample = line > 0 ? a:line1 + line - 1 : 0
  endif
  let rules = map(copy(r.out), 's:parse_rule(v:val)')
  if empty(rules)
    call s:error('Vizuzi: the rule file holds no rules')
    return
  endif
  let width = max(map(copy(rules), 'strdisplaywidth(v:val.label)'))
  let items = map(copy(rules), 'printf("%s%s  %s", v:val.label,'
        \ . ' repeat(" ", width - strdisplaywidth(v:val.label)), v:val.preview)')
  " Neovim's own vim.ui.select numbers the items; the others show them bare.
  if !has('nvim')
    call map(items, 'printf("%2d  %s", rules[v:key].number, v:val)')
  endif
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

" One line of `muro-host --list`: N, label, operation, format and, with a
" sample, the rule's result on it, or, when the rule's run failed, an empty
" result and a sixth field that says how ("failed: ..."), shown instead.
" The fields are UTF-8 with their escapes (s:unescape).
function! s:parse_rule(line) abort
  let f = map(split(a:line, "\t", 1), 's:from_utf8(s:unescape(v:val))')
  let preview = len(f) > 5 ? f[5] : len(f) > 4 ? f[4] : trim(get(f, 2, '') . '  ' . get(f, 3, ''))
  return {'number': str2nr(f[0]), 'label': get(f, 1, ''), 'preview': preview}
endfunction

" A field of `muro-host --list` with its escapes undone: \t a tab, \\ a
" backslash, \xNN the byte NN (\x1B an Esc; \xC2\x9B the two bytes of a C1
" control). Vim shows a control character as ^[ or <9b>, never raw.
function! s:unescape(field) abort
  return substitute(a:field, '\\\(x\x\x\|.\)',
        \ '\=submatch(1) ==# "t" ? "\t" : submatch(1) =~# "^x" ? s:byte(submatch(1)[1:]) : submatch(1)', 'g')
endfunction

" The byte whose two hex digits are given; a zero byte, which no Vim
" string holds, as Vim writes it in a line: a newline.
function! s:byte(hex) abort
  return a:hex ==# '00' ? "\n" : eval('"\x' . a:hex . '"')
endfunction

" Runs muro-host in filter mode on the lines line1 to line2, sent in the
" file's encoding, as are the args (a --label). Gives {status, lines, err}
" with the lines and messages in Vim's encoding, or {} after saying why it
" did not run.
function! s:pass(line1, line2, args) abort
  let text = s:text(a:line1, a:line2)
  if empty(text)
    return {}
  endif
  let args = map(copy(a:args), 's:encoded(v:val, text.enc)')
  let r = s:host(args + ['--encoding', text.enc ==# 'cp932' ? 'shift-jis' : 'utf-8', '-'], text.lines)
  if !empty(r)
    let r.lines = s:recode(r.out, text.enc, &encoding)
  endif
  return r
endfunction

" The lines line1 to line2 in the file's encoding: {enc, lines}, or {}
" after saying why they cannot be sent.
function! s:text(line1, line2) abort
  let fenc = empty(&l:fileencoding) ? &encoding : &l:fileencoding
  let enc = s:canonical(fenc)
  if enc ==# ''
    call s:error('Vizuzi: muro-host reads UTF-8 or Shift-JIS, not ' . fenc
          \ . ': set ''fileencoding'' to utf-8 or cp932')
    return {}
  endif
  let lines = getline(a:line1, a:line2)
  let sent = s:recode(lines, &encoding, enc)
  let bad = s:unsendable(lines, sent, enc)
  if bad >= 0
    call s:error(printf('Vizuzi: line %d holds a character that %s cannot hold; the buffer is left as it was',
          \ a:line1 + bad, enc))
    return {}
  endif
  return {'enc': enc, 'lines': sent}
endfunction

" Runs muro-host with args and the lines on its standard input. Gives
" {status, out, err} with its messages in Vim's encoding, or {} after
" saying why it cannot run.
function! s:host(args, lines) abort
  let cmd = s:host_command(a:args)
  if empty(cmd)
    return {}
  endif
  let r = s:run(cmd, a:lines)
  call map(r.err, 's:in_plugin_words(s:from_utf8(v:val))')
  return r
endfunction

" muro-host's messages name its own options and its filter mode; the
" plugin's user sets the plugin's options and sees a buffer. Each spelling
" that the plugin has a name of its own for is put in those words, here
" and nowhere else: [pattern, replacement], in order.
let s:plugin_words = [
      \ ['--pick \(\d\+\) names no item: the pick-list has \(\d\+\)\%( ([^)]*)\)\=', 'no rule \1 (there are \2)'],
      \ ['give \%(the right \)\=--rules FILE', 'set g:vizuzi_rules'],
      \ ['give --rules a rule file', 'set g:vizuzi_rules to a rule file'],
      \ ['give \%(the right \)\=--program PATH', 'set g:vizuzi_program'],
      \ ['--rules\%( FILE\)\=', 'g:vizuzi_rules'],
      \ ['--program\%( PATH\)\=', 'g:vizuzi_program'],
      \ ['--encoding\%( NAME\)\=', '''fileencoding'''],
      \ ['the input was \%(written back\|passed through\) unchanged', 'the buffer is left as it was']]

function! s:in_plugin_words(message) abort
  let message = a:message
  for [pattern, words] in s:plugin_words
    let message = substitute(message, '\C' . pattern, words, 'g')
  endfor
  return message
endfunction

" Runs the command (a list: program and arguments, no shell) with the lines
" as its standard input, and waits for it. Gives {status, out, err}: its
" exit status and the lines of its standard output and of its standard
" error, read apart.
function! s:run(cmd, input) abort
  if has('nvim')
    return luaeval('require("vizuzi").run(_A[1], _A[2])', [a:cmd, a:input])
  endif
  let got = {'out': [], 'err': [], 'closed': 0}
  let job = job_start(a:cmd, {'in_io': 'pipe', 'out_mode': 'raw', 'err_mode': 'raw', 'drop': 'never',
        \ 'out_cb': {_, text -> add(got.out, text)}, 'err_cb': {_, text -> add(got.err, text)},
        \ 'close_cb': {_ -> extend(got, {'closed': 1})}})
  if job_status(job) ==# 'fail'
    return {'status': -1, 'out': [], 'err': ['Vizuzi: cannot start ' . a:cmd[0]]}
  endif
  try
    " A muro-host that ended before it took all of its input (it refused
    " the run at once) closes the channel under the writes: what it said
    " is still read below.
    try
      call s:send(job, a:input)
      call ch_close_in(job)
    catch /^Vim\%((\a\+)\)\=:E63[01]:/
    endtry
    " The callbacks run while Vim sleeps; the output is whole once the
    " channel is closed.
    while !got.closed || job_status(job) ==# 'run'
      sleep 1m
    endwhile
  finally
    if job_status(job) ==# 'run'
      call job_stop(job, 'kill')
    endif
  endtry
  return {'status': job_info(job).exitval, 'out': s:lines(got.out), 'err': s:lines(got.err)}
endfunction

" Writes the lines to the job, each ended by a newline. muro-host reads its
" whole input before it writes, so the writes never wait on its output. A
" newline inside a line is a zero byte in the buffer: it goes as one.
function! s:send(job, lines) abort
  if empty(a:lines)
    return
  endif
  if match(a:lines, "\n") < 0
    call ch_sendraw(a:job, join(a:lines, "\n") . "\n")
    return
  endif
  for line in a:lines
    let parts = split(line, "\n", 1)
    for i in range(len(parts))
      if i > 0
        call ch_sendraw(a:job, 0z00)
      endif
      if parts[i] !=# ''
        call ch_sendraw(a:job, parts[i])
      endif
    endfor
    call ch_sendraw(a:job, "\n")
  endfor
endfunction

" The lines of a stream read in pieces, without the empty item that its
" last newline leaves.
function! s:lines(pieces) abort
  let lines = split(join(a:pieces, ''), "\n", 1)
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
  let vizuzi = get(g:, 'vizuzi_program', '')
  return [exepath(program)] + (empty(rules) ? [] : ['--rules', fnamemodify(rules, ':p')])
        \ + (empty(vizuzi) ? [] : ['--program', fnamemodify(vizuzi, ':p')]) + a:args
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

" What muro-host said: its end-of-run line after a run that ended well (a
" warning when it names lines that held no number, which were rewritten),
" after a fault its line that names the fault and its line, its error
" message otherwise.
function! s:report(r) abort
  " vizuzi ends its fault lines with CR LF.
  call map(a:r.err, 'substitute(v:val, "\r$", "", "")')
  if a:r.status == 0
    if !empty(a:r.err) && a:r.err[-1] =~# '; \d\+ lines\= held no number '
      echohl WarningMsg
      echomsg a:r.err[-1]
      echohl None
    elseif !empty(a:r.err)
      echomsg a:r.err[-1]
    endif
    return
  endif
  let fault = s:fault_lines(a:r.err)
  if empty(fault)
    let fault = filter(copy(a:r.err), 'v:val =~# "^Floating point error"')
  endif
  let said = filter(copy(a:r.err), 'v:val !~# "^\\s*$"')
  call s:error(!empty(fault) ? fault[-1] : !empty(said) ? said[0]
        \ : printf('Vizuzi: muro-host ended with status %d', a:r.status))
endfunction

" muro-host's lines that tell of a fault: "muro-host: rule 2 (big): fault
" on line 3 (Overflow); ...".
function! s:fault_lines(err) abort
  return filter(copy(a:err), 'v:val =~# "^muro-host: .*: fault[ ;]"')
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

" A text in Vim's encoding, in enc where that holds it.
function! s:encoded(text, enc) abort
  if s:canonical(&encoding) ==# a:enc
    return a:text
  endif
  let converted = iconv(a:text, &encoding, a:enc)
  return converted ==# '' ? a:text : converted
endfunction

function! s:from_utf8(text) abort
  return s:canonical(&encoding) ==# 'utf-8' ? a:text : iconv(a:text, 'utf-8', &encoding)
endfunction
