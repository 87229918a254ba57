// The page's start-up order: the editor with the open kit, the tabs and the panels that
// need no program are drawn first; the programs' first run waits for the task after
// the browser has shown that, so that their compiling and running never hold back the
// first view.

// Resolves in a task after the browser has drawn the page as it stands: after its next
// frame, or at once (in a task of its own) while the window is hidden and draws no frames.
export function after_first_view() {
  return new Promise((resolve) => {
    const next_task = () => setTimeout(resolve, 0);
    if (document.visibilityState === 'hidden')
      next_task();
    else
      requestAnimationFrame(next_task);
  });
}
