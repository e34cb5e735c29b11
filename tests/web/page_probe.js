// Run in the page by every engine's test once a run has ended: what the page
// shows (its headline, and each row's log and what is said of it) and each
// text it holds, in base64, by its name; as JSON.
async () => {
  const base64 = async (blob) => {
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (let at = 0; at < bytes.length; at += 0x8000) text += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(text);
  };
  const rows = [...document.querySelectorAll("#rows tr")].map((row) => {
    const cells = [...row.cells];
    return [cells.at(-2).textContent, cells.at(-1).firstChild.textContent.trim()];
  });
  const texts = {};
  for (const result of results) if (result?.text) texts[result.name] = await base64(result.text);
  return JSON.stringify({ said: document.getElementById("said").textContent, rows, texts });
}
