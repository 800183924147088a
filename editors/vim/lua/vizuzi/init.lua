-- Vizuzi in Neovim: muro-host run as a job, and the rule picked with
-- vim.ui.select. The commands and the rest of the work are in
-- autoload/vizuzi.vim, shared with Vim.
local M = {}

-- A job's output without the empty item that the last newline leaves.
local function lines_of(data)
  if #data > 0 and data[#data] == '' then
    table.remove(data)
  end
  return data
end

-- Runs cmd (program and arguments, no shell) with the lines of input as its
-- standard input and waits for it. Gives its exit status and the lines of
-- its standard output and standard error, read apart.
function M.run(cmd, input)
  local out, err = {}, {}
  local ok, job = pcall(vim.fn.jobstart, cmd, {
    stdout_buffered = true,
    stderr_buffered = true,
    on_stdout = function(_, data) out = data end,
    on_stderr = function(_, data) err = data end,
  })
  if not ok or job <= 0 then
    return { status = -1, out = {}, err = { 'Vizuzi: cannot start ' .. cmd[1] } }
  end
  if #input > 0 then
    -- A list is sent with newlines between its items, and a newline inside
    -- one (a zero byte in the buffer) as a zero byte; the last item, empty,
    -- ends the text's last line.
    local text = vim.list_extend({}, input)
    table.insert(text, '')
    vim.fn.chansend(job, text)
  end
  vim.fn.chanclose(job, 'stdin')
  local status = vim.fn.jobwait({ job })[1]
  return { status = status, out = lines_of(out), err = lines_of(err) }
end

-- Shows the items and hands the chosen one's index to vizuzi#picked (0 when
-- the list is left without a choice). The default vim.ui.select lists the
-- items with inputlist(), numbered, on lines scrolled up the screen; a
-- redraw clears them first, so that the message of the run that follows
-- asks for no Enter (which would take the next key typed).
function M.select(items, title)
  vim.ui.select(items, { prompt = title .. ': ' }, function(_, index)
    vim.cmd('redraw')
    vim.fn['vizuzi#picked'](index or 0)
  end)
end

return M
