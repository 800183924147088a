;;; vizuzi-lsp-test.el --- eglot against the real muro-host --lsp  -*- lexical-binding: t -*-

;; Run as: emacs -Q -batch -l vizuzi-lsp-test.el RESULT
;; eglot starts `muro-host --lsp' through the `eglot-server-programs'
;; entry that docs/editors.md gives, asks for the code actions of the
;; whole buffer, applies the one chosen as a user would choose it, and
;; writes the buffer to RESULT, which the test then compares.  Exits
;; non-zero when a step fails.

;;; Code:

;; Debian's packaged eglot (elpa-eglot) and what it needs, which -Q does
;; not load.
(add-to-list 'package-directory-list "/usr/share/emacs/site-lisp/elpa")
(package-initialize)
(require 'eglot)
(require 'cl-lib)

(defun vizuzi-lsp-test--fail (why)
  (message "vizuzi-lsp-test: %s" why)
  (kill-emacs 1))

(let* ((result (expand-file-name (car command-line-args-left)))
       (dir (file-name-as-directory (make-temp-file "vizuzi-eglot" t)))
       (coding-system-for-write 'utf-8-unix)
       (wanted "cm → inch: 120 → 47.24 in"))
  (with-temp-file (concat dir "rules.cfg")
    (insert "cm → inch\t/2.54\t%.2f in\nhalve\t/0\n"))
  (add-to-list 'eglot-server-programs
               '(text-mode . ("muro-host" "--lsp" :initializationOptions (:rules "rules.cfg"))))
  (find-file (concat dir "doc.txt"))
  (insert "lengths\n120\n日本 text\n240\n250 𝟘\n")
  (text-mode)
  (condition-case err
      (apply #'eglot (append (eglot--guess-contact) nil))
    (error (vizuzi-lsp-test--fail (format "eglot did not connect: %S" err))))
  (unless (eglot-current-server) (vizuzi-lsp-test--fail "no server for the buffer"))
  (let (offered)
    (cl-letf (((symbol-function 'completing-read)
               (lambda (_prompt collection &rest _)
                 (setq offered (mapcar (lambda (c) (if (consp c) (car c) c)) collection))
                 wanted)))
      ;; As from the keyboard, so the choice is read with completing-read.
      (let ((last-nonmenu-event ?a))
        (eglot-code-actions (point-min) (point-max) nil t)))
    (unless (member wanted offered)
      (vizuzi-lsp-test--fail (format "no action %S among %S" wanted offered))))
  (write-region (point-min) (point-max) result)
  (eglot-shutdown (eglot-current-server))
  (set-buffer-modified-p nil)
  (kill-emacs 0))

;;; vizuzi-lsp-test.el ends here
